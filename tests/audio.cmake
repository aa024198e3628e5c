# The audio tests make their MP3 files on the spot with libmp3lame.
find_library(MP3LAME_LIBRARY mp3lame REQUIRED)
add_library(test_mp3 STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/test_mp3.cpp)
target_include_directories(test_mp3 PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(test_mp3 PUBLIC ${MP3LAME_LIBRARY})
foreach(name test_mp3_decoder test_audio)
  target_link_libraries(${name} PRIVATE test_mp3)
endforeach()

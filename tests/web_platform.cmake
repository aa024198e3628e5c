# The browser build's stb_image reader, compiled here too, so that its pictures can be held against
# libpng's.
target_sources(test_web_platform PRIVATE ${PROJECT_SOURCE_DIR}/src/assets/web/stb_png.cpp)
target_include_directories(test_web_platform PRIVATE /usr/include/stb)

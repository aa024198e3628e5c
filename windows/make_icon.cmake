# The program's icon: the "M" of the show's own logo (data/logo.png), cut square and scaled to the
# sizes Windows shows (256 for Explorer's large icons, down to 16 for the title bar), with ImageMagick.
#   cmake -DROOT=<source tree> -DICON=<file.ico> -P make_icon.cmake
find_program(convert NAMES convert REQUIRED)
execute_process(
  COMMAND ${convert} ${ROOT}/data/logo.png -crop 150x150+155+282 +repage -resize 256x256
          -define icon:auto-resize=256,64,48,32,16 ${ICON}
  RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot make the icon ${ICON} from ${ROOT}/data/logo.png: ${error}")
endif()

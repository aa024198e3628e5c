# The program's icon: the "M" of the show's own logo (data/logo.png) in white on a dark rounded tile with
# a light outline, so that it reads on Explorer's light background and on a dark one alike (the logo's
# letters are white on a half-transparent black glow, which turns grey on white). The M is taken by its
# brightness, without the glow, and thickened by a pixel of the logo so that it holds at 16 and 32 px.
# Drawn at 256 px with ImageMagick and scaled to the sizes Windows shows (256 for Explorer's large icons,
# down to 16 for the title bar); icotool (icoutils) stores the 256 px image as PNG, as ICO files may
# since Windows Vista, and the smaller ones as 32-bit bitmaps with alpha.
#   cmake -DROOT=<source tree> -DICON=<file.ico> -P make_icon.cmake
find_program(convert NAMES convert REQUIRED)
find_program(icotool NAMES icotool REQUIRED)
get_filename_component(work ${ICON} DIRECTORY)
set(work ${work}/icon-images)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot make the icon ${ICON} from ${ROOT}/data/logo.png (${what}): ${error}")
  endif()
endfunction()

# The M (64x86 px at 196,316 in the 1280x720 logo), in a square around it, as a white image whose
# opacity is the logo's brightness there.
run("the letter" ${convert} ${ROOT}/data/logo.png -crop 110x110+173+304 +repage -alpha off -colorspace gray
  -morphology Dilate Disk:1 -resize 200x200 ${work}/letter-mask.png)
run("the letter" ${convert} -size 200x200 xc:white ${work}/letter-mask.png -alpha off
  -compose CopyOpacity -composite ${work}/letter.png)
run("the tile" ${convert} -size 256x256 xc:none -fill "#1b1d24" -stroke "#d8dce4" -strokewidth 8
  -draw "roundrectangle 6,6 249,249 44,44" ${work}/letter.png -gravity center -compose over -composite
  PNG32:${work}/256.png)
set(small_images "")
foreach(size 64 48 32 16)
  run("${size} px" ${convert} ${work}/256.png -resize ${size}x${size} PNG32:${work}/${size}.png)
  list(APPEND small_images ${work}/${size}.png)
endforeach()
run("the .ico file" ${icotool} --create --output=${ICON} ${small_images} --raw=${work}/256.png)

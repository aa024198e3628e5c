# Lays out the static site: the page (its style sheet inside it) with its manifest and icons, the program, the show's files, site.js
# (the show's end, the release, the size and path of each show file and the page's own files, for the
# page) and service-worker.js (the release and every file of the site, for keeping it offline); then, beside
# each file that compresses, NAME.gz and, where Debian's brotli is installed, NAME.br, which web/serve.py
# (and any static server set to) sends to a browser that takes them. Everything in SITE comes from here.
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE}/shaders ${SITE}/data ${SITE}/icons)
file(COPY ${ROOT}/web/page/show.js ${ROOT}/web/page/manifest.webmanifest DESTINATION ${SITE})
# The style sheet goes inside the page, which then paints with no other request before it.
file(READ ${ROOT}/web/page/index.html page)
file(READ ${ROOT}/web/page/show.css style)
string(FIND "${page}" "<link rel=\"stylesheet\" href=\"show.css\">" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${ROOT}/web/page/index.html: no <link rel=\"stylesheet\" href=\"show.css\"> to put the style sheet in place of")
endif()
string(REPLACE "<link rel=\"stylesheet\" href=\"show.css\">" "<style>\n${style}</style>" page "${page}")
file(WRITE ${SITE}/index.html "${page}")
file(GLOB icons ${ROOT}/web/page/icons/*.png)
file(COPY ${icons} DESTINATION ${SITE}/icons)
file(COPY ${PROGRAM_DIR}/marrowick.js ${PROGRAM_DIR}/marrowick.wasm DESTINATION ${SITE})
file(GLOB shaders ${ROOT}/shaders/*.vs ${ROOT}/shaders/*.fs)
file(GLOB data ${ROOT}/data/*.obj ${ROOT}/data/*.png ${ROOT}/data/*.mp3 ${ROOT}/data/*.txt)
set(show_files "")
set(show_paths "")
foreach(file ${shaders} ${data})
  file(RELATIVE_PATH relative ${ROOT} ${file})
  get_filename_component(dir ${relative} DIRECTORY)
  file(COPY ${file} DESTINATION ${SITE}/${dir})
  file(SIZE ${file} size)
  string(APPEND show_files "  [${size}, '${relative}'],\n")
  string(APPEND show_paths "  '${relative}',\n")
endforeach()
set(shell "'./', 'index.html', 'site.js', 'show.js', 'marrowick.js', 'marrowick.wasm', 'manifest.webmanifest'")
foreach(icon ${icons})
  get_filename_component(name ${icon} NAME)
  string(APPEND shell ", 'icons/${name}'")
endforeach()

# The show's end, taken from the show's own constant (src/show/show_times.h).
file(STRINGS ${ROOT}/src/show/show_times.h show_end_line REGEX "^constexpr double show_end = ")
string(REGEX REPLACE "^constexpr double show_end = ([0-9.]+).*" "\\1" show_end "${show_end_line}")
if(NOT show_end MATCHES "^[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "no show_end in src/show/show_times.h")
endif()
# The release: the project's version (CMakeLists.txt at the top of the tree), as the other releases have it.
file(STRINGS ${ROOT}/CMakeLists.txt project_line REGEX "^project\\(marrowick VERSION ")
string(REGEX REPLACE "^project\\(marrowick VERSION ([0-9A-Za-z.+-]+).*" "\\1" release "${project_line}")
if(NOT release MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "${ROOT}/CMakeLists.txt: no \"project(marrowick VERSION x.y.z\" line to take the release from")
endif()
file(WRITE ${SITE}/site.js "// Made by the build: the show's end (src/show/show_times.h), the release (the project's version),
// the show's files (size in bytes, path) and the page's own files.
const showEnd = ${show_end};
const release = '${release}';
const showFiles = [
${show_files}];
const siteShell = [${shell}];
")
file(READ ${ROOT}/web/page/service-worker.js worker)
file(WRITE ${SITE}/service-worker.js "// Made by the build: the release, and the site's files.
const release = '${release}';
const siteFiles = [${shell},
${show_paths}];
${worker}")

# Precompressed copies, kept where they save a tenth or more. gzip -n leaves out the name and date, so that
# the same site gives the same bytes.
find_program(brotli_program brotli)
function(compressed file suffix)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${file}.${suffix} INPUT_FILE ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${file}: ${ARGN} failed (${status})")
  endif()
  file(SIZE ${file} size)
  file(SIZE ${file}.${suffix} packed)
  math(EXPR limit "${size} * 9 / 10")
  if(packed GREATER_EQUAL limit)
    file(REMOVE ${file}.${suffix})
  endif()
endfunction()
file(GLOB_RECURSE laid_out ${SITE}/*)
foreach(file ${laid_out})
  if(file MATCHES "\\.(html|js|css|wasm|obj|txt|vs|fs|webmanifest)$")
    compressed(${file} gz gzip -9 -n -c)
    if(brotli_program)
      compressed(${file} br ${brotli_program} -q 11 -c)
    endif()
  endif()
endforeach()

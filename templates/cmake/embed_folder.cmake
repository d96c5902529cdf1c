# Generates C++ for an embedded read-only file system from a folder.
# Run as: cmake -DROOT=<dir> -DFOLDER=<name> -DNAMESPACE=<ns> -DVARIABLE=<var>
#               -DHEADER=<include> -DOUTPUT=<file.cpp> -P embed_folder.cmake
# Entries are stored ordered by their parent folder, then by name (byte order),
# so a folder comes before its contents; folders are named with a final "/".
# Bytes go out as character literals, which is safe for any byte.
foreach(var ROOT FOLDER NAMESPACE VARIABLE HEADER OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_folder.cmake: ${var} is not set")
  endif()
endforeach()

file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/${FOLDER}/*")
list(APPEND paths "${FOLDER}")

string(ASCII 1 sep)
set(keys "")
foreach(path IN LISTS paths)
  get_filename_component(elem "${path}" NAME)
  # Hidden files (editor leftovers and the like) stay out of the build.
  if(elem MATCHES "^\\.")
    continue()
  endif()
  get_filename_component(parent "${path}" DIRECTORY)
  if(parent STREQUAL "")
    set(parent ".")
  endif()
  list(APPEND keys "${parent}${sep}${elem}")
endforeach()
list(SORT keys COMPARE STRING)

set(arrays "")
set(entries "")
set(index 0)
foreach(key IN LISTS keys)
  string(REPLACE "${sep}" ";" parts "${key}")
  list(GET parts 0 parent)
  list(GET parts 1 elem)
  if(parent STREQUAL ".")
    set(path "${elem}")
  else()
    set(path "${parent}/${elem}")
  endif()
  set(full "${ROOT}/${path}")
  if(IS_DIRECTORY "${full}")
    set(name "${path}/")
    set(folder true)
    set(data "{}")
  else()
    set(name "${path}")
    set(folder false)
    file(SIZE "${full}" size)
    if(size EQUAL 0)
      set(data "{}")
    else()
      file(READ "${full}" hex HEX)
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
      # Sixteen bytes a line (the regular expressions know no counted repeats).
      string(REPEAT "'\\\\x..'," 16 line)
      string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
      string(APPEND arrays "constexpr char kData${index}[] = {\n    ${bytes}};\n")
      set(data "std::string_view(kData${index}, sizeof kData${index})")
    endif()
  endif()
  string(HEX "${name}" name_hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" name_lit "${name_hex}")
  string(APPEND entries "    {std::string_view(\"${name_lit}\"), ${folder}, ${data}},  // entry ${index}\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated at build time from the folder \"${FOLDER}\"; do not edit.
#include \"${HEADER}\"

#include <span>
#include <string_view>

namespace ${NAMESPACE} {
namespace {

${arrays}
constexpr sorvel::EmbeddedEntry kEntries[] = {
${entries}};

}  // namespace

const sorvel::EmbedFS ${VARIABLE}{std::span<const sorvel::EmbeddedEntry>(kEntries)};

}  // namespace ${NAMESPACE}
")

file(WRITE "${OUTPUT}" "${text}")

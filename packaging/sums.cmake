# Writes SHA256SUMS beside the packages in the build folder, as sha256sum
# would: "HASH  NAME", one line each.  Run with cmake -P from that folder.
file(GLOB packages RELATIVE ${CMAKE_CURRENT_BINARY_DIR} *.deb *.zip)
list(SORT packages)
set(lines "")
foreach(p IN LISTS packages)
  file(SHA256 ${p} hash)
  string(APPEND lines "${hash}  ${p}\n")
endforeach()
if(lines STREQUAL "")
  message(FATAL_ERROR "no packages here: run cpack first")
endif()
file(WRITE SHA256SUMS "${lines}")

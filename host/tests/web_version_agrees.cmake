# Fails unless the page's package and its lock file carry the given version:
#   cmake -DVERSION=<x.y.z> -DWEB_DIR=<page folder> -P web_version_agrees.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${WEB_DIR}/package.json package)
file(READ ${WEB_DIR}/package-lock.json lock)
string(JSON package_version ERROR_VARIABLE package_error GET "${package}" version)
string(JSON lock_version ERROR_VARIABLE lock_error GET "${lock}" version)
# The lock file repeats the version in its entry for the package itself, the one named "".
string(JSON root_version ERROR_VARIABLE root_error GET "${lock}" packages "" version)

set(disagreements)
foreach(place IN ITEMS "package.json;package" "package-lock.json;lock" "package-lock.json (its own package);root")
  list(GET place 0 file)
  list(GET place 1 key)
  if(${key}_error)
    list(APPEND disagreements "${file}: no version (${${key}_error})")
  elseif(NOT ${key}_version STREQUAL VERSION)
    list(APPEND disagreements "${file}: version ${${key}_version} does not agree with the project's ${VERSION}")
  endif()
endforeach()

if(disagreements)
  # Printed as they are, one a line; an error's own text would be wrapped.
  list(JOIN disagreements "\n" text)
  message(NOTICE "${text}")
  message(FATAL_ERROR "The page's version disagrees with the project's.")
endif()

# `cmake --build BUILD --target uninstall`: removes every file that an install from BUILD copied and
# every folder that it made, as cmake/install-record.cmake noted them, then the record. A folder goes
# only once it is empty (rmdir), so whatever else was put there since stays, and so does the folder.
#
# Takes: EMOJI_INSTALL_RECORD (the record's path).

if(NOT EXISTS "${EMOJI_INSTALL_RECORD}")
  message(STATUS "Nothing to uninstall: ${EMOJI_INSTALL_RECORD} records no install")
  return()
endif()
file(STRINGS "${EMOJI_INSTALL_RECORD}" entries)
set(folders "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^file (.*)$")
    if(EXISTS "${CMAKE_MATCH_1}" OR IS_SYMLINK "${CMAKE_MATCH_1}")
      message(STATUS "Removing ${CMAKE_MATCH_1}")
      file(REMOVE "${CMAKE_MATCH_1}")
    endif()
  elseif(entry MATCHES "^folder (.*)$")
    list(APPEND folders "${CMAKE_MATCH_1}")
  endif()
endforeach()
# The deepest first: a folder is empty only once its own folders are gone.
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      message(STATUS "Removing ${folder}/")
    endif()
  endif()
endforeach()
file(REMOVE "${EMOJI_INSTALL_RECORD}")

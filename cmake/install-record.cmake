# Run by `cmake --install` twice, so that `--target uninstall` (cmake/uninstall.cmake) can take an
# install back: first, before anything is copied (EMOJI_INSTALL_STEP "start"), it notes which of the
# install's folders, and their parents, do not exist yet; last ("end") it adds every file copied and
# those folders to the build tree's record, EMOJI_INSTALL_RECORD, which every install adds to.
# An install into DESTDIR, a staging tree for a package, is not recorded: the tree is thrown away
# whole, and the record is not written while a package is staged beside a real install.
#
# Takes: EMOJI_INSTALL_STEP, EMOJI_INSTALL_DIRS (the folders, relative to the prefix),
#        EMOJI_INSTALL_RECORD (the record's path).

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
if(EMOJI_INSTALL_STEP STREQUAL "start")
  set(EMOJI_INSTALL_MADE "")
  foreach(dir IN LISTS EMOJI_INSTALL_DIRS)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
    while(NOT EXISTS "${dir}" AND NOT IS_SYMLINK "${dir}")
      list(APPEND EMOJI_INSTALL_MADE "${dir}")
      cmake_path(GET dir PARENT_PATH dir)
    endwhile()
  endforeach()
else()
  set(entries "")
  if(EXISTS "${EMOJI_INSTALL_RECORD}")
    file(STRINGS "${EMOJI_INSTALL_RECORD}" entries)
  endif()
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND entries "file ${file}")
  endforeach()
  foreach(dir IN LISTS EMOJI_INSTALL_MADE)
    list(APPEND entries "folder ${dir}")
  endforeach()
  list(REMOVE_DUPLICATES entries)
  list(JOIN entries "\n" entries)
  file(WRITE "${EMOJI_INSTALL_RECORD}" "${entries}\n")
endif()

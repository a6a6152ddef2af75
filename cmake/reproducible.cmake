# Two builds of one source, in any directories, at any times, with any umask, give the same bytes.
#
# Sets:
#   EMOJI_SOURCE_DATE_EPOCH  the time that every generated date and timestamp is (the manual's
#                            date, the package's file times): SOURCE_DATE_EPOCH when the caller sets
#                            it, as Debian's package tools do; else the time of the newest release
#                            in CHANGELOG.md. Never git's: a clone and an export of one commit, with
#                            git installed or not, must give the same bytes.
#   EMOJI_SOURCE_DATE        that time as a date, YYYY-MM-DD in UTC
#   EMOJI_REPRODUCIBLE_FLAGS compile options that keep the source and build directories out of the
#                            objects

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(EMOJI_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(_emoji_epoch_from "SOURCE_DATE_EPOCH")
else()
  # Headings read "## 1.2.0 - 2026-12-22 10:00 UTC", the newest first.
  file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md _emoji_release LIMIT_COUNT 1
       REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+ - [0-9-]+ [0-9:]+ UTC$")
  string(REGEX REPLACE "^## [^ ]+ - " "" _emoji_release "${_emoji_release}")
  execute_process(COMMAND date -u -d "${_emoji_release}" +%s OUTPUT_VARIABLE EMOJI_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _emoji_date_status)
  if(NOT _emoji_release OR NOT _emoji_date_status EQUAL 0)
    message(FATAL_ERROR "no release heading in CHANGELOG.md to date the build; set SOURCE_DATE_EPOCH")
  endif()
  set(_emoji_epoch_from "the newest release in CHANGELOG.md")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
endif()
if(NOT EMOJI_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${EMOJI_SOURCE_DATE_EPOCH}")
endif()
# string(TIMESTAMP) takes the time from the variable.
set(ENV{SOURCE_DATE_EPOCH} ${EMOJI_SOURCE_DATE_EPOCH})
string(TIMESTAMP EMOJI_SOURCE_DATE "%Y-%m-%d" UTC)
message(STATUS "Source date: ${EMOJI_SOURCE_DATE} (${EMOJI_SOURCE_DATE_EPOCH}, from ${_emoji_epoch_from})")

# The objects hold no absolute path of the source or the build directory (line tables, assertion
# messages, the compilation directory of the debug information).
set(EMOJI_REPRODUCIBLE_FLAGS -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

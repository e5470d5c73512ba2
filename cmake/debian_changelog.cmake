# SPDX-License-Identifier: Apache-2.0
# Writes the Debian change log from CHANGELOG.md, so that the two cannot tell
# different stories.
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog.Debian -DPACKAGE=name
#         -DVERSION=x.y.z -DREVISION=n -DMAINTAINER="Name <mail>" [-DEPOCH=seconds]
#         -P debian_changelog.cmake
#
# Each "## [x.y.z] - YYYY-MM-DD" section becomes an entry for x.y.z-REVISION
# dated that day at midnight UTC. An "## [Unreleased]" section becomes the
# entry for VERSION, with the distribution UNRELEASED, dated EPOCH (the last
# commit) or now. The newest entry must be VERSION: a release whose version
# was not raised, or a version raised without a line in CHANGELOG.md, stops
# the build here rather than in front of a user. Markdown comments are left
# out; the items are wrapped to 80 columns.

foreach(required CHANGELOG OUTPUT PACKAGE VERSION REVISION MAINTAINER)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "debian_changelog.cmake needs -D${required}=...")
  endif()
endforeach()

set(weekday_names Thu Fri Sat Sun Mon Tue Wed)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
function(days_from_civil out year month day)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  else()
    math(EXPR shifted_month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# "Sun, 13 Dec 2026 10:42:07 +0000" for a count of seconds since 1970 (UTC).
function(rfc2822_date out seconds)
  math(EXPR days "${seconds} / 86400")
  math(EXPR rest "${seconds} % 86400")
  math(EXPR hour "${rest} / 3600")
  math(EXPR minute "(${rest} % 3600) / 60")
  math(EXPR second "${rest} % 60")
  math(EXPR weekday "${days} % 7")

  math(EXPR shifted "${days} + 719468")
  math(EXPR era "${shifted} / 146097")
  math(EXPR day_of_era "${shifted} - ${era} * 146097")
  math(EXPR year_of_era
       "(${day_of_era} - ${day_of_era} / 1460 + ${day_of_era} / 36524 - ${day_of_era} / 146096) / 365")
  math(EXPR day_of_year
       "${day_of_era} - (365 * ${year_of_era} + ${year_of_era} / 4 - ${year_of_era} / 100)")
  math(EXPR shifted_month "(5 * ${day_of_year} + 2) / 153")
  math(EXPR day "${day_of_year} - (153 * ${shifted_month} + 2) / 5 + 1")
  if(shifted_month LESS 10)
    math(EXPR month "${shifted_month} + 3")
  else()
    math(EXPR month "${shifted_month} - 9")
  endif()
  math(EXPR year "${year_of_era} + ${era} * 400")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} + 1")
  endif()

  list(GET weekday_names ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET month_names ${month_index} month_name)
  foreach(part day hour minute second)
    if(${part} LESS 10)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} ${hour}:${minute}:${second} +0000"
      PARENT_SCOPE)
endfunction()

# Appends TEXT to the variable named by OUT as lines of at most 80 columns,
# the first starting with FIRST and the others with REST. The words are taken
# off the front of the string, not made into a list, which would lose their
# semicolons.
function(wrap out text first rest)
  set(result "${${out}}")
  set(line "${first}")
  set(line_has_word FALSE)
  string(STRIP "${text}" text)
  while(NOT text STREQUAL "")
    string(REGEX MATCH "^[^ ]+" word "${text}")
    string(LENGTH "${word}" length)
    string(SUBSTRING "${text}" ${length} -1 text)
    string(STRIP "${text}" text)
    string(LENGTH "${line} ${word}" length)
    if(line_has_word AND length GREATER 80)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    elseif(line_has_word)
      string(APPEND line " ${word}")
    else()
      string(APPEND line "${word}")
    endif()
    set(line_has_word TRUE)
  endwhile()
  if(line_has_word)
    string(APPEND result "${line}\n")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

if(DEFINED EPOCH AND NOT "${EPOCH}" STREQUAL "")
  set(unreleased_seconds "${EPOCH}")
else()
  string(TIMESTAMP unreleased_seconds "%s" UTC)
endif()

file(READ "${CHANGELOG}" markdown)
# Comments may span lines; drop them before the text is taken apart.
string(REGEX REPLACE "<!--([^-]|-[^-]|--[^>])*-->" "" markdown "${markdown}")
if(NOT markdown MATCHES "\n$")
  string(APPEND markdown "\n")
endif()

set(entries "")
set(entry_count 0)
set(in_entry FALSE)
set(item "")

# Closing an item wraps it into the entry; closing an entry adds its trailer.
macro(close_item)
  string(STRIP "${item}" item)
  if(NOT item STREQUAL "")
    wrap(body "${item}" "    - " "      ")
  endif()
  set(item "")
endmacro()

macro(close_entry)
  close_item()
  if(in_entry)
    if(body STREQUAL "")
      set(body "  * No changes listed.\n")
    endif()
    string(APPEND entries "${header}\n\n${body}\n -- ${MAINTAINER}  ${date}\n\n")
    math(EXPR entry_count "${entry_count} + 1")
  endif()
  set(in_entry FALSE)
endmacro()

# The text is walked line by line with string(FIND) rather than as a CMake
# list, which would split at semicolons and group at brackets.
while(NOT markdown STREQUAL "")
  string(FIND "${markdown}" "\n" newline)
  string(SUBSTRING "${markdown}" 0 ${newline} line)
  math(EXPR newline "${newline} + 1")
  string(SUBSTRING "${markdown}" ${newline} -1 markdown)
  string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
  if(line MATCHES "^## \\[([^]]+)\\]( - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]))?")
    set(name "${CMAKE_MATCH_1}")
    set(dated "${CMAKE_MATCH_2}")
    set(year "${CMAKE_MATCH_3}")
    set(month_number "${CMAKE_MATCH_4}")
    set(day_number "${CMAKE_MATCH_5}")
    close_entry()
    if(name STREQUAL "Unreleased")
      if(NOT entry_count EQUAL 0)
        message(FATAL_ERROR "${CHANGELOG}: Unreleased must be the first section")
      endif()
      set(entry_version "${VERSION}")
      set(distribution UNRELEASED)
      rfc2822_date(date "${unreleased_seconds}")
    elseif(NOT dated STREQUAL "")
      set(entry_version "${name}")
      set(distribution unstable)
      string(REGEX REPLACE "^0" "" month_number "${month_number}")
      string(REGEX REPLACE "^0" "" day_number "${day_number}")
      days_from_civil(days "${year}" "${month_number}" "${day_number}")
      math(EXPR seconds "${days} * 86400")
      rfc2822_date(date "${seconds}")
    else()
      message(FATAL_ERROR "${CHANGELOG}: section [${name}] has no date (## [x.y.z] - YYYY-MM-DD)")
    endif()
    if(entry_count EQUAL 0)
      set(newest_version "${entry_version}")
    elseif(entry_version STREQUAL newest_version)
      message(FATAL_ERROR "${CHANGELOG}: Unreleased changes after ${VERSION}: "
                          "raise the project version in CMakeLists.txt")
    endif()
    set(header "${PACKAGE} (${entry_version}-${REVISION}) ${distribution}; urgency=medium")
    set(body "")
    set(in_entry TRUE)
  elseif(NOT in_entry)
    continue()
  elseif(line MATCHES "^### (.*)")
    close_item()
    if(NOT body STREQUAL "")
      string(APPEND body "\n")
    endif()
    string(APPEND body "  * ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^[-*] (.*)")
    close_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    close_item()
  else()
    string(APPEND item " ${line}")
  endif()
endwhile()
close_entry()

if(entry_count EQUAL 0)
  message(FATAL_ERROR "${CHANGELOG} has no version section")
endif()
if(NOT newest_version STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest section is ${newest_version}, "
                      "the project version is ${VERSION}")
endif()

string(REGEX REPLACE "\n+$" "\n" entries "${entries}")
file(WRITE "${OUTPUT}" "${entries}")

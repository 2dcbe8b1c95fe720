# The Debian changelog, made from CHANGELOG.md:
#
#   korvel_debian_changelog(<CHANGELOG.md> <output> <package> <version> <maintainer>)
#   cmake -DMARKDOWN=... -DOUTPUT=... -DPACKAGE=... -DVERSION=... -DMAINTAINER=... -P DebianChangelog.cmake
#
# CHANGELOG.md has a section per release, newest first, headed "## <version> — <YYYY-MM-DD>"
# (an em dash, or " - "), and may begin with "## Unreleased". A section's items are
# "- " lines, continued by lines indented two spaces; other lines are the reader's and
# are left out. Each release becomes an entry "<package> (<version>) unstable" dated
# that day; the items become "  * " lines, continued by four spaces, without the
# backticks, so that no line is longer than 80 columns (a markdown line of at most
# 78). "Unreleased" items become the top entry, distribution UNRELEASED, dated
# now (or $SOURCE_DATE_EPOCH), only while <version> has no release of its own: once
# <version> is released they wait for the next version. The top entry must be
# <version>, the version the package carries; anything else stops the configure.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# Weekday and month names as a changelog date spells them.
set(_korvel_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(_korvel_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# "Tue, 15 Dec 2026 00:00:00 +0000" for 2026-12-15 (Sakamoto's weekday rule).
function(_korvel_changelog_date year month day out)
    math(EXPR m "${month}")
    math(EXPR d "${day}")
    if(m LESS 1 OR m GREATER 12 OR d LESS 1 OR d GREATER 31)
        message(FATAL_ERROR "CHANGELOG.md: ${year}-${month}-${day} is not a date")
    endif()
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR index "${m} - 1")
    list(GET offsets ${index} offset)
    set(y ${year})
    if(m LESS 3)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
    list(GET _korvel_weekdays ${weekday} weekdayName)
    list(GET _korvel_months ${index} monthName)
    set(${out} "${weekdayName}, ${day} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

function(korvel_debian_changelog markdown output package version maintainer)
    file(READ "${markdown}" text)
    # One list element per line: the characters a CMake list reads specially are kept
    # out of the way meanwhile.
    string(ASCII 1 semicolon)
    string(ASCII 2 open)
    string(ASCII 3 close)
    string(ASCII 128 continuationFirst)
    string(ASCII 191 continuationLast)
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "${open}" text "${text}")
    string(REPLACE "]" "${close}" text "${text}")
    string(REPLACE "\r" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")

    set(sections "")  # section ids in order: r0, r1, ...
    set(current "")
    set(number 0)
    set(lineNumber 0)
    foreach(line IN LISTS lines)
        math(EXPR lineNumber "${lineNumber} + 1")
        if(line MATCHES "^## ")
            set(current "r${number}")
            math(EXPR number "${number} + 1")
            list(APPEND sections ${current})
            set(${current}_body "")
            if(line STREQUAL "## Unreleased")
                set(${current}_version "")
            elseif(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) (—|-) ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
                set(${current}_version "${CMAKE_MATCH_1}")
                _korvel_changelog_date(${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} date)
                set(${current}_date "${date}")
            else()
                message(FATAL_ERROR "CHANGELOG.md:${lineNumber}: a section is \"## Unreleased\" "
                                    "or \"## <version> — <YYYY-MM-DD>\", not \"${line}\"")
            endif()
            set(inItem FALSE)
            continue()
        elseif(current AND line MATCHES "^- (.*)$")
            set(entry "  * ${CMAKE_MATCH_1}")
            set(inItem TRUE)
        elseif(current AND inItem AND line MATCHES "^  ([^ ].*)$")
            set(entry "    ${CMAKE_MATCH_1}")
        else()
            set(inItem FALSE)
            continue()
        endif()
        string(REPLACE "`" "" entry "${entry}")
        # Characters, not bytes: UTF-8's continuation bytes are left out of the count.
        string(REGEX REPLACE "[${continuationFirst}-${continuationLast}]" "" characters "${entry}")
        string(LENGTH "${characters}" width)
        if(width GREATER 80)
            message(FATAL_ERROR "CHANGELOG.md:${lineNumber}: the line is too long for the Debian "
                                "changelog (at most 78 columns in CHANGELOG.md)")
        endif()
        string(APPEND ${current}_body "${entry}\n")
    endforeach()

    set(released "")
    foreach(section IN LISTS sections)
        if(${section}_version)
            list(APPEND released "${${section}_version}")
        endif()
    endforeach()

    set(result "")
    set(top "")
    foreach(section IN LISTS sections)
        set(body "${${section}_body}")
        set(entryVersion "${${section}_version}")
        if(NOT entryVersion)
            if(body STREQUAL "")
                continue()
            endif()
            if(version IN_LIST released)
                message(STATUS "CHANGELOG.md: the changes under Unreleased go into the Debian changelog "
                               "once project() names the version after ${version}")
                continue()
            endif()
            set(entryVersion "${version}")
            set(distribution "UNRELEASED")
            string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
        else()
            if(body STREQUAL "")
                message(FATAL_ERROR "CHANGELOG.md: ${entryVersion} has no items")
            endif()
            set(distribution "unstable")
            set(date "${${section}_date}")
        endif()
        if(top STREQUAL "")
            set(top "${entryVersion}")
        else()
            string(APPEND result "\n")
        endif()
        string(APPEND result "${package} (${entryVersion}) ${distribution}; urgency=medium\n\n"
                             "${body}\n -- ${maintainer}  ${date}\n")
    endforeach()
    if(NOT top STREQUAL version)
        message(FATAL_ERROR "CHANGELOG.md: the newest entry is \"${top}\", but the package is ${version} "
                            "(project() VERSION): give ${version} a section, or its changes under Unreleased")
    endif()
    string(REPLACE "${semicolon}" ";" result "${result}")
    string(REPLACE "${open}" "[" result "${result}")
    string(REPLACE "${close}" "]" result "${result}")
    file(WRITE "${output}" "${result}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    korvel_debian_changelog("${MARKDOWN}" "${OUTPUT}" "${PACKAGE}" "${VERSION}" "${MAINTAINER}")
endif()

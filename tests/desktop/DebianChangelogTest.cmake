# Makes Debian changelogs from small CHANGELOG.md files and checks them, byte for
# byte, or checks that the generator refuses them with the reason.
#   cmake -DGENERATOR=cmake/DebianChangelog.cmake -DWORK=<folder> -P DebianChangelogTest.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures 0)

# Runs the generator on `markdown` for the package at `version`; sets `status`, `out`
# (the changelog made) and `err` (its messages). Unreleased entries are dated by
# SOURCE_DATE_EPOCH, 2027-01-02 12:00:00 UTC.
function(generate name markdown version)
    file(WRITE "${WORK}/${name}.md" "${markdown}")
    file(REMOVE "${WORK}/${name}.changelog")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1798891200 ${CMAKE_COMMAND} -DMARKDOWN=${WORK}/${name}.md
                -DOUTPUT=${WORK}/${name}.changelog -DPACKAGE=korvel -DVERSION=${version}
                "-DMAINTAINER=The Korvel developers <korvel@example.org>" -P ${GENERATOR}
        RESULT_VARIABLE result ERROR_VARIABLE messages OUTPUT_VARIABLE messagesOut)
    set(text "")
    if(EXISTS "${WORK}/${name}.changelog")
        file(READ "${WORK}/${name}.changelog" text)
    endif()
    set(status "${result}" PARENT_SCOPE)
    set(out "${text}" PARENT_SCOPE)
    set(err "${messages}${messagesOut}" PARENT_SCOPE)
endfunction()

function(fail name why)
    message(SEND_ERROR "${name}: ${why}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
endfunction()

set(signature " -- The Korvel developers <korvel@example.org>")

# Released sections in order, an Unreleased one on top for the version being built;
# markdown around the items (prose, backticks) left out; dates in January and
# February (the weekday rule's year turns there) and in a leap year.
generate(released-and-next [=[
# Changelog

Prose for the reader, not for Debian.

## Unreleased

- `korvel-convert --rule` picks each set's target; names with a `[` and a ";"
  survive.
- A second item.

## 0.2 — 2024-02-29

- Leap day.

## 0.1 - 2023-01-01

- First.
  Continued; twice
  and thrice.
]=] 0.3)
set(expected [=[
korvel (0.3) UNRELEASED; urgency=medium

  * korvel-convert --rule picks each set's target; names with a [ and a ";"
    survive.
  * A second item.

 -- The Korvel developers <korvel@example.org>  Sat, 02 Jan 2027 12:00:00 +0000

korvel (0.2) unstable; urgency=medium

  * Leap day.

 -- The Korvel developers <korvel@example.org>  Thu, 29 Feb 2024 00:00:00 +0000

korvel (0.1) unstable; urgency=medium

  * First.
    Continued; twice
    and thrice.

 -- The Korvel developers <korvel@example.org>  Sun, 01 Jan 2023 00:00:00 +0000
]=])
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    fail(released-and-next "status ${status}, ${err}\n--- made:\n${out}--- expected:\n${expected}")
endif()

# The package is a version already released: its changelog is the released ones,
# the Unreleased items wait for the next version.
generate(released-is-built [=[
## Unreleased

- Not yet.

## 0.1 — 2026-12-15

- First.
]=] 0.1)
set(expected "korvel (0.1) unstable; urgency=medium\n\n  * First.\n\n${signature}  Tue, 15 Dec 2026 00:00:00 +0000\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    fail(released-is-built "status ${status}, ${err}\n--- made:\n${out}--- expected:\n${expected}")
endif()

# A line of 78 characters passes however many bytes they take; 79 do not.
string(REPEAT "あ" 76 japanese)
generate(wide-characters "## 0.1 — 2026-12-15\n\n- ${japanese}\n" 0.1)
if(NOT status EQUAL 0)
    fail(wide-characters "78 characters of 3 bytes each were refused: ${err}")
endif()

# Every month's weekday, and the century years (2000 leaps, 2100 does not).
include(${GENERATOR})
set(dates
    "2025-01-11|Sat, 11 Jan 2025" "2025-02-12|Wed, 12 Feb 2025" "2025-03-13|Thu, 13 Mar 2025"
    "2025-04-14|Mon, 14 Apr 2025" "2025-05-15|Thu, 15 May 2025" "2025-06-16|Mon, 16 Jun 2025"
    "2025-07-17|Thu, 17 Jul 2025" "2025-08-18|Mon, 18 Aug 2025" "2025-09-19|Fri, 19 Sep 2025"
    "2025-10-20|Mon, 20 Oct 2025" "2025-11-21|Fri, 21 Nov 2025" "2025-12-22|Mon, 22 Dec 2025"
    "2000-03-01|Wed, 01 Mar 2000" "2100-03-01|Mon, 01 Mar 2100")
foreach(row IN LISTS dates)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)[|](.*)$" parts "${row}")
    _korvel_changelog_date(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} date)
    if(NOT date STREQUAL "${CMAKE_MATCH_4} 00:00:00 +0000")
        fail(weekday "${row}: made ${date}")
    endif()
endforeach()

# What the generator refuses: (name, markdown, version, words of the reason).
set(refusals
    "no-entry-for-the-version|## 0.1 — 2026-12-15\n\n- First.\n|0.2|the newest entry is \"0.1\""
    "nothing-at-all|# Changelog\n|0.1|the newest entry is \"\""
    "line-too-long|## 0.1 — 2026-12-15\n\n- ${japanese}あ\n|0.1|CHANGELOG.md:3: the line is too long"
    "bad-heading|## Version 0.1\n\n- First.\n|0.1|CHANGELOG.md:1: a section is"
    "not-a-date|## 0.1 — 2026-13-01\n\n- First.\n|0.1|2026-13-01 is not a date"
    "empty-release|## 0.2 — 2027-01-02\n\n## 0.1 — 2026-12-15\n\n- First.\n|0.2|0.2 has no items")
foreach(row IN LISTS refusals)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 markdown)
    list(GET fields 2 version)
    list(GET fields 3 reason)
    string(REPLACE "\\n" "\n" markdown "${markdown}")
    generate(${name} "${markdown}" ${version})
    string(REPLACE "\n" " " err "${err}")
    string(REGEX REPLACE " +" " " err "${err}")
    string(FIND "${err}" "${reason}" at)
    if(status EQUAL 0 OR at EQUAL -1)
        fail(${name} "expected a refusal saying '${reason}', got status ${status}: ${err}")
    endif()
    if(EXISTS "${WORK}/${name}.changelog")
        fail(${name} "a refused CHANGELOG.md still made a changelog")
    endif()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()

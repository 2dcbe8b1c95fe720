# The linker launcher of the Windows programs that the packages carry
# (korvel_windows_link_twice in cmake/WindowsLinkSize.cmake):
#
#   cmake -P LinkTwice.cmake -- <compiler> <link arguments>...
#
# A link with Korvel's linker script (-Wl,-T,...-pe-gc.ld) runs twice. The first
# link lists the sections that --gc-sections leaves out; the second drops, beside
# each function left out, its .pdata and .xdata (its exception-unwinding entry and
# data), which ld would otherwise write still, as an empty entry and its unused
# data. A function's entry and data are in sections named as its code section:
# .text$NAME goes with .pdata$NAME and .xdata$NAME (also .text.unlikely.NAME,
# .text.startup.NAME). A plain .text section, which may hold many functions, is
# left as it is. Any other command (one without that script) runs once, as given.
cmake_minimum_required(VERSION 3.25)

set(command "")
set(base_script "")
set(output "a.exe")
set(prev "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  set(argument "${CMAKE_ARGV${i}}")
  if(argument MATCHES "^-Wl,-T,(.*-pe-gc\\.ld)$")
    set(base_script "${CMAKE_MATCH_1}")
    set(script_at ${i})
  elseif(prev STREQUAL "-o")
    set(output "${argument}")
  endif()
  set(prev "${argument}")
  list(APPEND command "${argument}")
endforeach()

if(base_script STREQUAL "")
  execute_process(COMMAND ${command} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "link failed: ${result}")
  endif()
  return()
endif()

execute_process(COMMAND ${command} -Wl,--print-gc-sections RESULT_VARIABLE result ERROR_VARIABLE log)
# ld's other messages (warnings, errors) are shown as they are.
string(REGEX REPLACE "[^\n]*: removing unused section [^\n]*\n" "" others "${log}")
if(NOT others STREQUAL "")
  message(NOTICE "${others}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "link failed: ${result}")
endif()

# The code sections left out, without the [comdat symbol] ld may add to a name.
string(REGEX REPLACE "\\[[^]'\n]*\\]' in file" "' in file" log "${log}")
string(REGEX MATCHALL "removing unused section '\\.text[^'\n]+' in file '[^'\n]+'" removed "${log}")
set(discard "")
foreach(line IN LISTS removed)
  if(line MATCHES "^removing unused section '\\.text([^']+)' in file '(.+)\\(([^()]+)\\)'$")
    set(file "${CMAKE_MATCH_2}:${CMAKE_MATCH_3}") # archive:member
  elseif(line MATCHES "^removing unused section '\\.text([^']+)' in file '(.+)'$")
    set(file "${CMAKE_MATCH_2}")
  else()
    continue()
  endif()
  string(APPEND discard "    \"${file}\"(\".pdata${CMAKE_MATCH_1}\" \".xdata${CMAKE_MATCH_1}\")\n")
endforeach()

file(READ "${base_script}" script)
string(FIND "${script}" "SECTIONS\n{\n" sections_at)
if(sections_at EQUAL -1)
  message(FATAL_ERROR "${base_script}: no SECTIONS")
endif()
math(EXPR sections_at "${sections_at} + 11")
string(SUBSTRING "${script}" 0 ${sections_at} head)
string(SUBSTRING "${script}" ${sections_at} -1 tail)
set(second_script "${output}.ld")
file(WRITE "${second_script}" "${head}  /DISCARD/ :\n  {\n${discard}  }\n${tail}")

math(EXPR script_index "${script_at} - 4")
list(REMOVE_AT command ${script_index})
list(INSERT command ${script_index} "-Wl,-T,${second_script}")
execute_process(COMMAND ${command} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "second link failed: ${result}")
endif()

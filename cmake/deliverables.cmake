# The product's deliverables: one driver library per host generation and language pair below,
# named as the product names them. This list is the only place that says which pairs exist.
#   name | host generation | language letter
set(ZTX_DELIVERABLE_TABLE
    "gldrvS10|10|S" "gldrvF10|10|F" "gldrvE10|10|E" "gldrvC10|10|C"
    "gldrvK9|9|K" "gldrvR9|9|R" "gldrvE9|9|E" "gldrvG9|9|G" "gldrvj9|9|J" "gldrvF9|9|F" "gldrvC9|9|C"
    "gldrvS9|9|S"
    "gldrvj8_9|9.1|J" "gldrvG8_9|9.1|G" "gldrvK8_9|9.1|K" "gldrvR8_9|9.1|R" "gldrvI8_9|9.1|I"
    "gldrvR8|8|R" "gldrvK8|8|K" "gldrvC8|8|C" "gldrvF8|8|F" "gldrvE8|8|E"
    "gldrvK5_8|8.1|K" "gldrvG5_8|8.1|G" "gldrvE5_8|8.1|E" "gldrvC5_8|8.1|C" "gldrvF5_8|8.1|F"
    "gldrvI5_8|8.1|I" "gldrvR5_8|8.1|R" "gldrvS5_8|8.1|S"
    "gldrvI6|6|I" "gldrvC6|6|C"
    "gldrvG7|7|G" "gldrvJ7|7|J" "gldrvK7|7|K" "gldrvR7|7|R"
    "gldrvC2_7|7.1|C" "gldrvG2_7|7.1|G")

# Host generation name -> code in tenths, the number build constants and sources compare.
set(ZTX_GENERATION_CODES "6|60" "7|70" "7.1|71" "8|80" "8.1|81" "9|90" "9.1|91" "10|100")

# ztx_generation_code(OUT HOST): OUT := the code of host generation HOST ("7.1" -> 71), or "".
function(ztx_generation_code out host)
  set(code "")
  foreach(pair ${ZTX_GENERATION_CODES})
    string(REPLACE "|" ";" fields "${pair}")
    list(GET fields 0 name)
    if(name STREQUAL "${host}")
      list(GET fields 1 code)
    endif()
  endforeach()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

# The host interfaces: the generation codes that code compiled per generation compares with, read
# from the thresholds ZTX_HOST_<major>_<minor> of ztx_generation.h. Generations from one
# interface up to the next compile to the same code.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../platform/build/ztx_generation.h _thresholds
     REGEX "^#define ZTX_HOST_[0-9]+_[0-9]+ [0-9]+$")
set(ZTX_INTERFACE_CODES "")
foreach(_line ${_thresholds})
  string(REGEX REPLACE ".* " "" _value "${_line}")
  list(APPEND ZTX_INTERFACE_CODES ${_value})
endforeach()
list(SORT ZTX_INTERFACE_CODES COMPARE NATURAL)

# ztx_interface_code(OUT CODE): OUT := the interface of generation CODE, the highest threshold not
# above it (the lowest threshold for older codes).
function(ztx_interface_code out code)
  list(GET ZTX_INTERFACE_CODES 0 found)
  foreach(threshold ${ZTX_INTERFACE_CODES})
    if(NOT code LESS threshold)
      set(found ${threshold})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# ztx_deliverable_fields(ROW NAME HOST LANG): the three fields of a row of the table.
function(ztx_deliverable_fields row name host lang)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 n)
  list(GET fields 1 h)
  list(GET fields 2 l)
  set(${name} ${n} PARENT_SCOPE)
  set(${host} ${h} PARENT_SCOPE)
  set(${lang} ${l} PARENT_SCOPE)
endfunction()

# ztx_deliverable_name(OUT HOST LANG): OUT := the listed deliverable of that pair, or "".
function(ztx_deliverable_name out host lang)
  set(found "")
  foreach(row ${ZTX_DELIVERABLE_TABLE})
    ztx_deliverable_fields("${row}" name row_host row_lang)
    if(row_host STREQUAL "${host}" AND row_lang STREQUAL "${lang}")
      set(found ${name})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Stops the configure with the list of valid pairs when HOST/LANG is not a deliverable.
function(ztx_require_deliverable host lang)
  ztx_deliverable_name(name "${host}" "${lang}")
  if(name STREQUAL "")
    set(valid "")
    foreach(row ${ZTX_DELIVERABLE_TABLE})
      ztx_deliverable_fields("${row}" n h l)
      string(APPEND valid "\n  ZTX_HOST=${h} ZTX_LANG=${l}  (${n})")
    endforeach()
    message(FATAL_ERROR "No deliverable is made for host ${host} with language ${lang}. "
                        "The deliverables are:${valid}")
  endif()
endfunction()

# The host generations that have at least one deliverable, oldest first.
function(ztx_deliverable_generations out)
  set(gens "")
  foreach(pair ${ZTX_GENERATION_CODES})
    string(REPLACE "|" ";" fields "${pair}")
    list(GET fields 0 host)
    foreach(row ${ZTX_DELIVERABLE_TABLE})
      ztx_deliverable_fields("${row}" row_name row_host row_lang)
      if(row_host STREQUAL host)
        list(APPEND gens ${host})
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} "${gens}" PARENT_SCOPE)
endfunction()

# Every deliverable in one tree. Code that differs between host generations (host and Win32
# stand-ins, the maker's libraries but colour, the driver and user-interface code, the host
# program) is compiled once per host interface, the generations from one threshold of
# ztx_generation.h up to the next compiling to the same code; a language's dialogs, texts and
# driver entry are compiled once per language, the resource library once, and each deliverable
# compiles only its constants. colour/ does not differ between generations and is compiled once.
# Each deliverable is linked into dist/<name>/ with its resource library (host 8.0 on), driver
# resource file and host program.

ztx_interface_code(_own_interface ${ZTX_HOST_CODE})
# ztx_interface_suffix(OUT CODE): the suffix of the targets generation CODE is built with; those
# of the build's own interface have none.
function(ztx_interface_suffix out code)
  ztx_interface_code(interface ${code})
  if(interface STREQUAL _own_interface)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} _g${interface} PARENT_SCOPE)
  endif()
endfunction()

ztx_deliverable_generations(_generations)
set(_interfaces "")
foreach(_host ${_generations})
  ztx_generation_code(_code ${_host})
  ztx_interface_code(_interface ${_code})
  list(APPEND _interfaces ${_interface})
endforeach()
list(REMOVE_DUPLICATES _interfaces)
foreach(_interface ${_interfaces})
  if(NOT _interface STREQUAL _own_interface)  # the build's own is already there
    set(ZTX_SFX _g${_interface})
    set(ZTX_GEN_CODE ${_interface})
    foreach(_dir platform/host platform/win jobattr mediadb driver ui tools/plot)
      add_subdirectory(${_dir} ${CMAKE_BINARY_DIR}/gen/${_interface}/${_dir})
    endforeach()
  endif()
endforeach()
set(ZTX_SFX "")
set(ZTX_GEN_CODE ${ZTX_HOST_CODE})

set(ZTX_DIST_TARGETS "")
foreach(_row ${ZTX_DELIVERABLE_TABLE})
  ztx_deliverable_fields("${_row}" _name _host _lang)
  ztx_generation_code(_code ${_host})
  ztx_interface_suffix(_sfx ${_code})
  set(_dir ${CMAKE_BINARY_DIR}/dist/${_name})
  # The build's own deliverable has its constants and language entry already.
  if(_name STREQUAL ZTX_DELIVERABLE)
    set(_constants ztx_build)
  else()
    set(_constants constants_${_name})
    ztx_add_build_constants(${_constants} ${_code} ${_lang} ${_name})
  endif()
  if(_lang STREQUAL ZTX_LANG)
    set(_entry ztxres_entry)
  else()
    set(_entry ztxres_entry_${_lang})
    if(NOT TARGET ${_entry})
      ztx_add_driver_resources(${_entry} ${_lang})
    endif()
  endif()
  ztx_add_driver_library(${_name} ${_name} "${_sfx}" ${_constants} ${_lang} ${_entry} ${_dir})
  if(_code GREATER_EQUAL 80)
    ztx_add_resource_library(${_name}Res ${_name} ${_dir})
    add_dependencies(${_name} ${_name}Res)
  endif()
  ztx_link_jtra_to_unicode(${_name} ${_code} ${_lang} "${_sfx}")
  ztx_add_host_program(ztxplot_${_name} "${_sfx}" ${_constants} ${_name} ${_dir})
  ztx_add_sample_drc(drc_${_name} ${_name} ${_dir})
  list(APPEND ZTX_DIST_TARGETS ${_name} ztxplot_${_name} drc_${_name})
endforeach()
add_custom_target(deliverables DEPENDS ${ZTX_DIST_TARGETS} sample_mediadb)

# Every deliverable in one tree. What a host generation shares (host and Win32 stand-ins, the
# maker's libraries but colour, the driver and user-interface code, the host program's code) is
# compiled once per generation; each deliverable adds only its constants and resources, and is
# linked into dist/<name>/ with its resource library (host 8.0 on), driver resource file and host
# program.
# colour/ does not differ between generations and is compiled once.

ztx_deliverable_generations(_generations)
foreach(_host ${_generations})
  ztx_generation_code(_code ${_host})
  if(NOT _code STREQUAL ZTX_HOST_CODE)  # the build's own generation is already there
    set(ZTX_SFX _g${_code})
    set(ZTX_GEN_CODE ${_code})
    foreach(_dir platform/host platform/win jobattr mediadb driver ui tools/plot)
      add_subdirectory(${_dir} ${CMAKE_BINARY_DIR}/gen/${_code}/${_dir})
    endforeach()
  endif()
endforeach()
set(ZTX_SFX "")
set(ZTX_GEN_CODE ${ZTX_HOST_CODE})

set(ZTX_DIST_TARGETS "")
foreach(_row ${ZTX_DELIVERABLE_TABLE})
  ztx_deliverable_fields("${_row}" _name _host _lang)
  ztx_generation_code(_code ${_host})
  set(_sfx "")
  if(NOT _code STREQUAL ZTX_HOST_CODE)
    set(_sfx _g${_code})
  endif()
  set(_dir ${CMAKE_BINARY_DIR}/dist/${_name})
  ztx_add_build_constants(constants_${_name} ${_code} ${_lang} ${_name})
  ztx_add_driver_resources(ztxres_entry_${_name} ${_lang})
  ztx_add_driver_library(${_name} ${_name} "${_sfx}" constants_${_name} ${_lang} ztxres_entry_${_name} ${_dir})
  if(_code GREATER_EQUAL 80)
    ztx_add_resource_library(${_name}Res ${_name} ${_dir})
    add_dependencies(${_name} ${_name}Res)
  endif()
  ztx_link_jtra_to_unicode(${_name} ${_code} ${_lang})
  ztx_add_host_program(ztxplot_${_name} ${_name} "${_sfx}" constants_${_name} ${_name} ${_dir})
  ztx_add_sample_drc(drc_${_name} ${_name} ${_dir})
  list(APPEND ZTX_DIST_TARGETS ${_name} ztxplot_${_name} drc_${_name})
endforeach()
add_custom_target(deliverables DEPENDS ${ZTX_DIST_TARGETS} sample_mediadb)

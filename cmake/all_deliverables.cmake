# Every deliverable in one tree. Code that differs between host generations (host and Win32
# stand-ins, the maker's libraries but colour, the driver and user-interface code, the host
# program) is compiled once per host interface, the generations from one threshold of
# ztx_generation.h up to the next compiling to the same code; a language's dialogs, texts and
# driver entry are compiled once per language, the resource library once, and each deliverable
# compiles only its constants. colour/ does not differ between generations and is compiled once.
# Each deliverable is linked into dist/<name>/, which holds all its host program needs: the
# driver library with its resource library (host 8.0 on) and driver resource file, its
# interface's host and Win32 stand-ins, and the sample printer-driver folder (drivers/), all
# found relative to the program.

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

# A copied folder finds its libraries beside its program, and nothing in this tree.
set(_beside BUILD_WITH_INSTALL_RPATH TRUE INSTALL_RPATH "\$ORIGIN")
foreach(_interface ${_interfaces})
  ztx_interface_suffix(_sfx ${_interface})
  # The host stand-in needs the Win32 one wherever the two are.
  set_target_properties(ztxhost${_sfx} PROPERTIES BUILD_RPATH "\$ORIGIN")
endforeach()
get_filename_component(_mediadb_name ${ZTX_SAMPLE_MEDIADB} NAME)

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
  set_target_properties(${_name} PROPERTIES ${_beside})
  if(_code GREATER_EQUAL 80)
    ztx_add_resource_library(${_name}Res ${_name} ${_dir})
    add_dependencies(${_name} ${_name}Res)
  endif()
  ztx_link_jtra_to_unicode(${_name} ${_code} ${_lang} "${_sfx}")
  ztx_add_host_program(ztxplot_${_name} "${_sfx}" ${_constants} ${_name} ${_dir})
  set_target_properties(ztxplot_${_name} PROPERTIES ${_beside})
  ztx_add_sample_drc(drc_${_name} ${_name} ${_dir})
  # The stand-ins and the sample printer-driver folder, copied in.
  set(_libs ${CMAKE_SHARED_LIBRARY_PREFIX}ztxhost${_sfx}${CMAKE_SHARED_LIBRARY_SUFFIX}
            ${CMAKE_SHARED_LIBRARY_PREFIX}ztxwin${_sfx}${CMAKE_SHARED_LIBRARY_SUFFIX})
  list(TRANSFORM _libs PREPEND ${_dir}/)
  set(_copies ${_libs} ${_dir}/drivers/3/${_mediadb_name})
  add_custom_command(
    OUTPUT ${_copies}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ztxhost${_sfx}> $<TARGET_FILE:ztxwin${_sfx}> ${_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}/drivers/3
    COMMAND ${CMAKE_COMMAND} -E copy ${ZTX_SAMPLE_MEDIADB} ${_dir}/drivers/3/
    DEPENDS ztxhost${_sfx} ztxwin${_sfx} ${ZTX_SAMPLE_MEDIADB}
    VERBATIM)
  add_custom_target(copies_${_name} DEPENDS ${_copies})
  add_dependencies(copies_${_name} sample_mediadb)
  list(APPEND ZTX_DIST_TARGETS ${_name} ztxplot_${_name} drc_${_name} copies_${_name})
endforeach()
add_custom_target(deliverables DEPENDS ${ZTX_DIST_TARGETS})

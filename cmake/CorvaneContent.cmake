# Content packing with corvane-bundle, the same inside this tree and for a project that found the
# installed package (find_package(Corvane)): the tool is the target Corvane::corvane-bundle (the
# program built here, or the installed one), and CORVANE_METADATA_DIR names the default
# metadata-supplement assets (the tree's Apps/Client/HotUpdate/metadata, or the installed copy).

# corvane_pack_game_content(<target> OUT <dir> STREAMING <dir> LIBRARY <module target>
#                           [METADATA <dir>] LAYERS <content dirs...> [COMMENT <text>])
# Packs a game's content for Linux: the content folders laid over each other in order, plus the
# bundle "hotupdate" (the game library as "HotUpdate.dll" and the metadata-supplement assets), into
# <OUT>/Linux (what the asset server serves); the boot scene's bundle "scenes" is also copied to
# <STREAMING>/Linux (what ships with the program). <target> builds it with every build.
function(corvane_pack_game_content target)
  cmake_parse_arguments(ARG "" "OUT;STREAMING;LIBRARY;METADATA;COMMENT" "LAYERS" ${ARGN})
  foreach(required OUT STREAMING LIBRARY LAYERS)
    if(NOT ARG_${required})
      message(FATAL_ERROR "corvane_pack_game_content(${target}): ${required} is missing")
    endif()
  endforeach()
  if(NOT ARG_METADATA)
    set(ARG_METADATA ${CORVANE_METADATA_DIR})
  endif()
  if(NOT IS_DIRECTORY "${ARG_METADATA}")
    message(FATAL_ERROR "corvane_pack_game_content(${target}): the metadata folder \"${ARG_METADATA}\" does not exist")
  endif()
  set(tool Corvane::corvane-bundle)
  if(NOT TARGET ${tool})
    message(FATAL_ERROR "corvane_pack_game_content(${target}): corvane-bundle is not in this build or install")
  endif()
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}-source)
  set(sources "")
  set(copies "")
  foreach(layer IN LISTS ARG_LAYERS)
    if(NOT IS_DIRECTORY "${layer}")
      message(FATAL_ERROR "corvane_pack_game_content(${target}): the content folder \"${layer}\" does not exist")
    endif()
    file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${layer}/*)
    list(APPEND sources ${layer_sources})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_directory ${layer} ${stage})
  endforeach()
  file(GLOB metadata CONFIGURE_DEPENDS ${ARG_METADATA}/*.dll)
  add_custom_command(
    OUTPUT ${ARG_OUT}/Linux/AssetBundleInfo.json ${ARG_STREAMING}/Linux/scenes
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${ARG_OUT}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/hotupdate
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${ARG_LIBRARY}> ${stage}/hotupdate/HotUpdate.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${metadata} ${stage}/hotupdate/
    COMMAND $<TARGET_FILE:${tool}> pack ${stage} --platform Linux --out ${ARG_OUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_STREAMING}/Linux
    COMMAND ${CMAKE_COMMAND} -E copy ${ARG_OUT}/Linux/scenes ${ARG_STREAMING}/Linux/scenes
    DEPENDS $<TARGET_FILE:${tool}> ${ARG_LIBRARY} ${sources} ${metadata}
    COMMENT "${ARG_COMMENT}")
  add_custom_target(${target} ALL DEPENDS ${ARG_OUT}/Linux/AssetBundleInfo.json ${ARG_STREAMING}/Linux/scenes)
endfunction()

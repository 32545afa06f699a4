# The installable package: `cmake --install <build> --prefix P` gives programs that run from
# P/bin and libraries that find each other (runpath, below), and P/lib/cmake/Corvane for
# find_package(Corvane [COMPONENTS ...]).
#
# Components: every exported library belongs to one, by default its layer's (platform,
# framework, udp, net, debugger, entry; lower case), or the one its corvane_library(... COMPONENT)
# names (the window back ends are "window", the programs' command-line helper "commandline").
# A component's file looks up only the outside packages its own libraries link and loads the
# components below it first; both lists are worked out here from the libraries' link lists, so a
# new library needs nothing but its corvane_library call. An outside package a library links by
# target needs a rule in CORVANE_PACKAGE_RULES (the configure stops and says so otherwise).
include(CMakePackageConfigHelpers)

set(CORVANE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvane)
# Content installed with the programs (their boot scene, the served content, templates).
set(CORVANE_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/corvane)
# Loaded by find_package(Corvane) without components only when their libraries are found, so a
# headless machine without GLFW/OpenGL/ImGui (or CLI11) can still load the package as a whole.
set(CORVANE_OPTIONAL_BY_DEFAULT window commandline)

# Runpath: a program in P/bin finds the libraries in P/lib, and a library finds its siblings in
# its own folder, wherever P is (relative, so the install can move). Outside libraries linked from
# a folder the loader does not search by itself stay on the runpath too.
file(RELATIVE_PATH CORVANE_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH CORVANE_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/corvane)
set(CMAKE_INSTALL_RPATH "$ORIGIN/${CORVANE_BIN_TO_LIB}")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH TRUE)

# corvane_install_runpath(<library>): the runpath of an installed shared library (its own folder).
function(corvane_install_runpath target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
endfunction()

# How the package's component files find an outside package a library links by target name:
# "<target or namespace>|<package>" runs find_package(<package> QUIET);
# "<target>|pkg-config:<PREFIX>:<module>" runs pkg_check_modules(<PREFIX> IMPORTED_TARGET <module>).
set(CORVANE_PACKAGE_RULES
  "Threads|Threads"
  "OpenSSL|OpenSSL"
  "nlohmann_json|nlohmann_json"
  "glm|glm"
  "CURL|CURL"
  "PNG|PNG"
  "ZLIB|ZLIB"
  "OpenGL|OpenGL"
  "glfw|glfw3"
  "CLI11|CLI11"
  "PkgConfig::IMGUI|pkg-config:IMGUI:imgui")

# corvane_export(<target> [<component>]): installs <target> with the package; without a
# component it takes its layer's (from the folder it was made in).
function(corvane_export target component)
  set_property(GLOBAL APPEND PROPERTY CORVANE_EXPORTED_TARGETS ${target})
  if(component)
    set_target_properties(${target} PROPERTIES CORVANE_COMPONENT ${component})
  endif()
endfunction()

# corvane_install_program(<program> [EXPORT]): installs a program into bin/ (runpath above);
# EXPORT also makes it the imported target Corvane::<program> of the package (a build tool a
# consumer's build runs, such as corvane-bundle), which this tree names the same way.
function(corvane_install_program program)
  cmake_parse_arguments(ARG "EXPORT" "" "" ${ARGN})
  if(ARG_EXPORT)
    add_executable(Corvane::${program} ALIAS ${program})
  endif()
  if(CORVANE_FUZZ)
    return()
  endif()
  if(ARG_EXPORT)
    install(TARGETS ${program} EXPORT CorvanePrograms RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set_property(GLOBAL PROPERTY CORVANE_HAS_PROGRAMS TRUE)
  else()
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

# The component of an exported target: its own, else the layer whose folder holds it.
function(corvane_component_of target out)
  get_target_property(component ${target} CORVANE_COMPONENT)
  if(NOT component)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    set(best "")
    set(best_length 0)
    foreach(layer IN LISTS CORVANE_LAYERS)
      set(path ${CORVANE_LAYER_PATH_${layer}})
      string(LENGTH "${path}" length)
      if((rel STREQUAL path OR rel MATCHES "^${path}/") AND length GREATER best_length)
        string(TOLOWER ${layer} best)
        set(best_length ${length})
      endif()
    endforeach()
    if(NOT best)
      message(FATAL_ERROR "${target} is exported but lies in no layer's folder (${rel}): give it a COMPONENT")
    endif()
    set(component ${best})
  endif()
  set(${out} ${component} PARENT_SCOPE)
endfunction()

# The CMake lines a component file runs to find what <item> (an outside link item) needs, the
# variable that is true when it was found and the package's name; all empty when the item needs
# no lookup (a library linked by plain name, such as zstd).
function(corvane_package_rule item out_code out_found out_name)
  set(${out_code} "" PARENT_SCOPE)
  set(${out_found} "" PARENT_SCOPE)
  set(${out_name} "" PARENT_SCOPE)
  # By name: an imported target found in a layer's folder is not visible from here.
  string(REGEX REPLACE "::.*" "" namespace "${item}")
  foreach(rule IN LISTS CORVANE_PACKAGE_RULES)
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 key)
    list(GET parts 1 how)
    if(NOT (key STREQUAL item OR key STREQUAL namespace))
      continue()
    endif()
    if(how MATCHES "^pkg-config:([^:]+):(.+)$")
      set(prefix ${CMAKE_MATCH_1})
      set(module ${CMAKE_MATCH_2})
      set(${out_code} "find_package(PkgConfig QUIET)\nif(PkgConfig_FOUND)\n  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})\nendif()" PARENT_SCOPE)
      set(${out_found} ${prefix}_FOUND PARENT_SCOPE)
      set(${out_name} "${module} (pkg-config)" PARENT_SCOPE)
    else()
      set(${out_code} "find_package(${how} QUIET)" PARENT_SCOPE)
      set(${out_found} ${how}_FOUND PARENT_SCOPE)
      set(${out_name} ${how} PARENT_SCOPE)
    endif()
    return()
  endforeach()
  if(NOT item MATCHES "::")
    return()  # linked by plain name (-l<item>)
  endif()
  message(FATAL_ERROR "The package cannot say how to find ${item}, which an exported library links: "
                      "add a rule for it to CORVANE_PACKAGE_RULES in cmake/CorvanePackage.cmake")
endfunction()

# Writes and installs the package: one export (and component file) per component, the programs'
# export, the config with the component table, its version file and the content-packing function.
function(corvane_install_package)
  get_property(targets GLOBAL PROPERTY CORVANE_EXPORTED_TARGETS)
  if(NOT targets OR CORVANE_FUZZ)
    return()
  endif()
  list(REMOVE_DUPLICATES targets)
  set(components "")
  foreach(target IN LISTS targets)
    corvane_component_of(${target} component)
    set(component_of_${target} ${component})
    if(NOT component IN_LIST components)
      list(APPEND components ${component})
      set(targets_${component} "")
    endif()
    list(APPEND targets_${component} ${target})
  endforeach()

  # Each component's direct needs: the components of the package targets its libraries link, and
  # the outside packages.
  foreach(component IN LISTS components)
    set(needs_${component} "")
    set(code_${component} "")
    set(seen "")
    foreach(target IN LISTS targets_${component})
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
      if(NOT links)
        continue()
      endif()
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(link MATCHES "^\\$<" OR link STREQUAL "")
          continue()  # build-tree only
        endif()
        if(TARGET ${link})
          get_target_property(aliased ${link} ALIASED_TARGET)
          if(aliased)
            set(link ${aliased})
          endif()
        endif()
        if(link IN_LIST targets)
          set(other ${component_of_${link}})
          if(NOT other STREQUAL component AND NOT other IN_LIST needs_${component})
            list(APPEND needs_${component} ${other})
          endif()
          continue()
        endif()
        corvane_package_rule(${link} code found name)
        if(code AND NOT name IN_LIST seen)
          list(APPEND seen ${name})
          string(APPEND code_${component} "${code}\nif(NOT ${found})\n  list(APPEND _corvane_missing \"${name}\")\nendif()\n")
        endif()
      endforeach()
    endforeach()
  endforeach()

  # An order with every component after the ones it needs, and each one's closure (what loading
  # it loads).
  set(order "")
  set(pending ${components})
  while(pending)
    set(progress FALSE)
    foreach(component IN LISTS pending)
      set(ready TRUE)
      foreach(need IN LISTS needs_${component})
        if(NOT need IN_LIST order)
          set(ready FALSE)
        endif()
      endforeach()
      if(ready)
        list(APPEND order ${component})
        list(REMOVE_ITEM pending ${component})
        set(progress TRUE)
        set(closure_${component} "")
        foreach(need IN LISTS needs_${component})
          list(APPEND closure_${component} ${closure_${need}})
        endforeach()
        list(APPEND closure_${component} ${component})
        list(REMOVE_DUPLICATES closure_${component})
      endif()
    endforeach()
    if(NOT progress)
      message(FATAL_ERROR "The package components ${pending} need each other in a cycle")
    endif()
  endwhile()

  set(table "")
  set(defaults_required "")
  set(defaults_optional "")
  foreach(component IN LISTS order)
    install(TARGETS ${targets_${component}} EXPORT Corvane-${component}
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(EXPORT Corvane-${component} NAMESPACE Corvane:: FILE CorvaneTargets-${component}.cmake
            DESTINATION ${CORVANE_PACKAGE_DIR})
    set(file ${PROJECT_BINARY_DIR}/package/CorvaneComponent-${component}.cmake)
    file(WRITE ${file}
      "# The component \"${component}\" (generated): the outside packages its libraries link, then its targets.\n"
      "set(_corvane_missing \"\")\n${code_${component}}"
      "if(_corvane_missing)\n  return()\nendif()\n"
      "include(\"\${CMAKE_CURRENT_LIST_DIR}/CorvaneTargets-${component}.cmake\")\n")
    install(FILES ${file} DESTINATION ${CORVANE_PACKAGE_DIR})
    string(APPEND table "set(_corvane_closure_${component} ${closure_${component}})\n")
    if(component IN_LIST CORVANE_OPTIONAL_BY_DEFAULT)
      list(APPEND defaults_optional ${component})
    else()
      list(APPEND defaults_required ${component})
    endif()
  endforeach()
  get_property(have_programs GLOBAL PROPERTY CORVANE_HAS_PROGRAMS)
  if(have_programs)
    install(EXPORT CorvanePrograms NAMESPACE Corvane:: FILE CorvanePrograms.cmake DESTINATION ${CORVANE_PACKAGE_DIR})
  endif()

  set(CORVANE_PACKAGE_COMPONENTS "${order}")
  set(CORVANE_PACKAGE_TABLE "${table}")
  set(CORVANE_PACKAGE_DEFAULT_REQUIRED "${defaults_required}")
  set(CORVANE_PACKAGE_DEFAULT_OPTIONAL "${defaults_optional}")
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CorvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/CorvaneConfig.cmake INSTALL_DESTINATION ${CORVANE_PACKAGE_DIR}
    PATH_VARS CORVANE_DATA_INSTALL_DIR)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/CorvaneConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/CorvaneConfig.cmake
                ${PROJECT_BINARY_DIR}/package/CorvaneConfigVersion.cmake
                ${PROJECT_SOURCE_DIR}/cmake/CorvaneContent.cmake
          DESTINATION ${CORVANE_PACKAGE_DIR})
  if(EXISTS ${CORVANE_METADATA_DIR})
    install(DIRECTORY ${CORVANE_METADATA_DIR}/ DESTINATION ${CORVANE_DATA_INSTALL_DIR}/HotUpdate/metadata)
  endif()
endfunction()

# The plug-in registrant for a target: the committed app/generated copy for the project's own
# manifest, or one generated into the build folder from another manifest.
include_guard(GLOBAL)

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH app_default_manifest)
cmake_path(APPEND app_default_manifest plugins.json)
set(APP_PLUGIN_MANIFEST "${app_default_manifest}" CACHE FILEPATH
    "The plug-in manifest the application's registrant is made from")

# Run at the end of the top-level directory, when every target of the tree is defined: each
# target a manifest names must be one, or the registrant could not link.
function(app_check_plugin_targets user manifest)
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs plugin_target entry)
        if(NOT TARGET "${plugin_target}")
            message(FATAL_ERROR " ${manifest}: ${entry}: target \"${plugin_target}\" does not "
                "exist in this build, so the registrant of ${user} cannot link the plug-in's "
                "code. Name the CMake target that builds the class and header, or point "
                "APP_PLUGIN_MANIFEST at another manifest.")
        endif()
    endwhile()
endfunction()

# app_add_plugin_registrant(target [MANIFEST file])
# Adds to `target` the registrant made from `file` (default APP_PLUGIN_MANIFEST) and links the
# plug-in library and the target each of this platform's entries names. A bad manifest, or one
# naming a target that the whole configuration does not define, stops the configure step; a
# change to the manifest configures again.
function(app_add_plugin_registrant target)
    cmake_parse_arguments(ARG "" "MANIFEST" "" ${ARGN})
    cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
    set(generator "${root}/tools/registrant/generate_registrant.cmake")
    set(manifest "${APP_PLUGIN_MANIFEST}")
    if(ARG_MANIFEST)
        set(manifest "${ARG_MANIFEST}")
    endif()
    cmake_path(ABSOLUTE_PATH manifest BASE_DIRECTORY "${root}" NORMALIZE)

    # Validate now, so that a bad manifest stops the configure step rather than the build.
    set(check_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_registrant_check")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${manifest}" "-DOUTPUT_DIR=${check_dir}"
                "-DTARGETS_FILE=${check_dir}/plugin_targets.cmake" -P "${generator}"
        RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        string(STRIP "${errors}" errors)
        message(FATAL_ERROR "The plug-in manifest for ${target} is not valid. Fix it, or point "
                            "APP_PLUGIN_MANIFEST at another one.\n${errors}")
    endif()

    # The targets may be defined after this call (a test plug-in in tests/), so they are
    # linked by name now and checked once the whole tree is configured.
    include("${check_dir}/plugin_targets.cmake")
    # This build's platform as the manifest names it; none for a platform it has no entries for.
    set(pairs "")
    if(WIN32)
        set(pairs ${plugin_targets_windows})
    elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        set(pairs ${plugin_targets_linux})
    endif()
    set(remaining ${pairs})
    while(remaining)
        list(POP_FRONT remaining plugin_target entry)
        target_link_libraries(${target} PRIVATE "${plugin_target}")
    endwhile()
    if(pairs)
        # A deferred call sees its arguments only when it runs: pass them as literal brackets.
        set(arguments "")
        foreach(value IN ITEMS "${target}" "${manifest}" ${pairs})
            string(APPEND arguments " [==[${value}]==]")
        endforeach()
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] "
                                 "CALL app_check_plugin_targets${arguments})")
    endif()
    # The targets are read at configure time, so any manifest configures again when it changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}" "${generator}")

    set(committed_dir "${root}/app/generated")
    if(manifest STREQUAL "${root}/plugins.json")
        foreach(file plugin_registrant.h plugin_registrant.cpp)
            file(READ "${check_dir}/${file}" fresh)
            set(committed "")
            if(EXISTS "${committed_dir}/${file}")
                file(READ "${committed_dir}/${file}" committed)
            endif()
            if(NOT "${fresh}" STREQUAL "${committed}")
                message(WARNING "app/generated/${file} is out of date with plugins.json: run "
                                "`cmake --build ${CMAKE_BINARY_DIR} --target update_plugin_registrant`"
                                " and commit the result")
            endif()
        endforeach()
        if(NOT TARGET update_plugin_registrant)
            add_custom_target(update_plugin_registrant
                COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${manifest}"
                        "-DOUTPUT_DIR=${committed_dir}" -P "${generator}"
                COMMENT "Writing app/generated from plugins.json" VERBATIM)
        endif()
        target_sources(${target} PRIVATE "${committed_dir}/plugin_registrant.h"
                                         "${committed_dir}/plugin_registrant.cpp")
    else()
        # Generated under the same include name as the committed copy, found first. The
        # generator leaves unchanged files alone, so a stamp tells the build it has run.
        set(include_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_registrant")
        set(output_dir "${include_dir}/app/generated")
        cmake_path(GET manifest FILENAME manifest_name)
        add_custom_command(
            OUTPUT "${output_dir}/generated.stamp"
            BYPRODUCTS "${output_dir}/plugin_registrant.h" "${output_dir}/plugin_registrant.cpp"
            COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${manifest}" "-DOUTPUT_DIR=${output_dir}"
                    -P "${generator}"
            COMMAND "${CMAKE_COMMAND}" -E touch "${output_dir}/generated.stamp"
            DEPENDS "${manifest}" "${generator}"
            COMMENT "Generating the plug-in registrant of ${target} from ${manifest_name}"
            VERBATIM)
        target_sources(${target} PRIVATE "${output_dir}/generated.stamp"
                                         "${output_dir}/plugin_registrant.h"
                                         "${output_dir}/plugin_registrant.cpp")
        target_include_directories(${target} BEFORE PRIVATE "${include_dir}")
    endif()
    target_link_libraries(${target} PRIVATE ui::plugins)
endfunction()

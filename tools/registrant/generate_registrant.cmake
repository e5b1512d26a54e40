# Writes the plug-in registrant, plugin_registrant.h and plugin_registrant.cpp, from a manifest:
#   cmake -DMANIFEST=<plugins.json> -DOUTPUT_DIR=<folder> [-DTARGETS_FILE=<file.cmake>]
#         -P generate_registrant.cmake
# The manifest lists plug-ins by package name, each with its class, header and the CMake target
# that builds them, per platform:
#   {"plugins": [{"name": "fs_paths", "platforms": {
#       "windows": {"class": "plugins::KnownFoldersPaths",
#                   "header": "plugins/windows/known_folders_paths.h", "target": "ui::plugins"},
#       "linux": {"class": "plugins::XdgPaths", "header": "plugins/linux/xdg_paths.h",
#                 "target": "ui::plugins"}}}]}
# Each class has a static registerPlugin() that throws when the plug-in cannot work. With
# TARGETS_FILE, the targets are written there too, as CMake code that sets
# plugin_targets_<platform> to pairs of a target and the entry that names it, e.g.
# `ui::plugins;plugins[0] ("fs_paths"), platform "linux"` (see cmake/app_plugins.cmake). The output
# holds every platform the manifest names, each under its own preprocessor condition, so one copy
# serves every build. A file is only rewritten when its content changes. A bad manifest stops
# with an error that names the file and the fault.
cmake_minimum_required(VERSION 3.25)

set(generator_name "tools/registrant/generate_registrant.cmake")
# Platforms in the order the registrant tests them, and the condition for each.
set(known_platforms windows linux)
set(condition_windows "defined(_WIN32)")
set(condition_linux "defined(__linux__)")

# The leading space keeps CMake from re-wrapping the message, so it stays on one line.
macro(manifest_error fault)
    message(FATAL_ERROR " ${MANIFEST}: ${fault}")
endmacro()

foreach(argument MANIFEST OUTPUT_DIR)
    if(NOT DEFINED ${argument} OR "${${argument}}" STREQUAL "")
        message(FATAL_ERROR " ${generator_name}: -D${argument}=... is missing; usage: cmake "
                            "-DMANIFEST=<plugins.json> -DOUTPUT_DIR=<folder> -P ${generator_name}")
    endif()
endforeach()

if(NOT EXISTS "${MANIFEST}" OR IS_DIRECTORY "${MANIFEST}")
    manifest_error("the plug-in manifest does not exist (check APP_PLUGIN_MANIFEST or the path given)")
endif()
get_filename_component(manifest_name "${MANIFEST}" NAME)
if(manifest_name MATCHES "[\r\n\t]")
    manifest_error("the manifest's file name holds a control character; rename the file")
endif()

file(READ "${MANIFEST}" json)
string(JSON root_type ERROR_VARIABLE parse_error TYPE "${json}")
if(parse_error)
    string(REGEX REPLACE "[ \t\r\n]+" " " parse_error "${parse_error}")
    string(STRIP "${parse_error}" parse_error)
    manifest_error("not valid JSON: ${parse_error}")
endif()
if(NOT root_type STREQUAL "OBJECT")
    manifest_error("the manifest must be a JSON object with a \"plugins\" array")
endif()

# Reads `field` of the object at `path...` into `out` as a non-empty string matching `pattern`.
function(read_field out what pattern field)
    string(JSON type ERROR_VARIABLE error TYPE "${json}" ${ARGN} ${field})
    if(error)
        manifest_error("${what}: missing field \"${field}\"")
    endif()
    if(NOT type STREQUAL "STRING")
        manifest_error("${what}: field \"${field}\" must be a string")
    endif()
    string(JSON value GET "${json}" ${ARGN} ${field})
    if(NOT value MATCHES "${pattern}")
        manifest_error("${what}: field \"${field}\" is \"${value}\", which is not a valid ${field}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

string(JSON plugins_type ERROR_VARIABLE error TYPE "${json}" plugins)
if(error)
    manifest_error("missing field \"plugins\" (an array of plug-ins)")
endif()
if(NOT plugins_type STREQUAL "ARRAY")
    manifest_error("field \"plugins\" must be an array of plug-ins")
endif()

set(identifier "[A-Za-z_][A-Za-z0-9_]*")
set(name_pattern "^${identifier}$")
set(class_pattern "^(::)?${identifier}(::${identifier})*$")
set(header_pattern "^[A-Za-z0-9_][A-Za-z0-9_.+-]*(/[A-Za-z0-9_][A-Za-z0-9_.+-]*)*$")
set(target_pattern "^[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*$")

set(names)
foreach(platform IN LISTS known_platforms)
    set(includes_${platform})
    set(blocks_${platform} "")
    set(targets_${platform} "")
endforeach()

string(JSON plugin_count LENGTH "${json}" plugins)
if(plugin_count GREATER 0)
    math(EXPR last_plugin "${plugin_count} - 1")
    foreach(index RANGE ${last_plugin})
        set(what "plugins[${index}]")
        string(JSON plugin_type TYPE "${json}" plugins ${index})
        if(NOT plugin_type STREQUAL "OBJECT")
            manifest_error("${what} must be an object with \"name\" and \"platforms\"")
        endif()
        read_field(name "${what}" "${name_pattern}" name plugins ${index})
        set(what "${what} (\"${name}\")")
        if(name IN_LIST names)
            manifest_error("${what}: duplicate name \"${name}\"; each plug-in is listed once")
        endif()
        list(APPEND names "${name}")

        string(JSON platforms_type ERROR_VARIABLE error TYPE "${json}" plugins ${index} platforms)
        if(error)
            manifest_error("${what}: missing field \"platforms\"")
        endif()
        if(NOT platforms_type STREQUAL "OBJECT")
            manifest_error("${what}: field \"platforms\" must be an object keyed by platform")
        endif()
        string(JSON platform_count LENGTH "${json}" plugins ${index} platforms)
        if(platform_count EQUAL 0)
            manifest_error("${what}: field \"platforms\" names no platform")
        endif()
        math(EXPR last_platform "${platform_count} - 1")
        foreach(member RANGE ${last_platform})
            string(JSON platform MEMBER "${json}" plugins ${index} platforms ${member})
            if(NOT platform IN_LIST known_platforms)
                string(REPLACE ";" ", " known "${known_platforms}")
                manifest_error("${what}: unknown platform \"${platform}\" (known: ${known})")
            endif()
            set(where "${what}, platform \"${platform}\"")
            string(JSON entry_type TYPE "${json}" plugins ${index} platforms ${platform})
            if(NOT entry_type STREQUAL "OBJECT")
                manifest_error("${where} must be an object with \"class\" and \"header\"")
            endif()
            read_field(class "${where}" "${class_pattern}" class
                       plugins ${index} platforms ${platform})
            read_field(header "${where}" "${header_pattern}" header
                       plugins ${index} platforms ${platform})
            read_field(target "${where}" "${target_pattern}" target
                       plugins ${index} platforms ${platform})
            # Each target with the entry that names it, for a configure error that points there.
            string(REPLACE "\\" "\\\\" entry "${where}")
            string(REPLACE "\"" "\\\"" entry "${entry}")
            string(APPEND targets_${platform} "    \"${target}\" \"${entry}\"\n")
            list(APPEND includes_${platform} "${header}")
            string(APPEND blocks_${platform}
                "    try {\n"
                "        ${class}::registerPlugin();\n"
                "    } catch (const std::exception& error) {\n"
                "        plugins::reportFailedRegistration(\"${name}\", error.what(), manifestFileName);\n"
                "    } catch (...) {\n"
                "        plugins::reportFailedRegistration(\"${name}\", nullptr, manifestFileName);\n"
                "    }\n")
        endforeach()
    endforeach()
endif()

# The manifest's name as a C++ string literal's content.
string(REPLACE "\\" "\\\\" manifest_literal "${manifest_name}")
string(REPLACE "\"" "\\\"" manifest_literal "${manifest_literal}")

set(banner "// Generated by ${generator_name} from ${manifest_name}. Do not edit: change\n"
           "// ${manifest_name} and build again.\n")
string(CONCAT header_text ${banner}
    "#pragma once\n"
    "\n"
    "/// Registers each platform plug-in that ${manifest_name} lists for this platform, each on its own:\n"
    "/// one whose registration throws prints one warning line to standard output and stays\n"
    "/// unregistered, and start-up goes on. Never throws. The host calls it once at start-up.\n"
    "void registerPlugins();\n")

set(platform_includes "")
set(platform_blocks "")
set(keyword "#if")
foreach(platform IN LISTS known_platforms)
    if(blocks_${platform} STREQUAL "")
        continue()
    endif()
    list(REMOVE_DUPLICATES includes_${platform})
    list(SORT includes_${platform})
    string(APPEND platform_includes "${keyword} ${condition_${platform}}\n")
    foreach(include IN LISTS includes_${platform})
        string(APPEND platform_includes "#include \"${include}\"\n")
    endforeach()
    string(APPEND platform_blocks "${keyword} ${condition_${platform}}\n${blocks_${platform}}")
    set(keyword "#elif")
endforeach()
if(NOT platform_blocks STREQUAL "")
    string(APPEND platform_includes "#endif\n\n")
    string(APPEND platform_blocks "#endif\n")
endif()

string(CONCAT source_text ${banner}
    "#include \"plugin_registrant.h\"\n"
    "\n"
    "#include \"plugins/registration_warning.h\"\n"
    "\n"
    "#include <exception>\n"
    "\n"
    "${platform_includes}"
    "namespace {\n"
    "\n"
    "// Named in the warning, so that the user knows which file to remove the plug-in from.\n"
    "[[maybe_unused]] constexpr const char* manifestFileName = \"${manifest_literal}\";\n"
    "\n"
    "} // namespace\n"
    "\n"
    "void registerPlugins()\n"
    "{\n"
    "${platform_blocks}"
    "}\n")

function(write_if_changed path content)
    if(EXISTS "${path}")
        file(READ "${path}" existing)
        if("${existing}" STREQUAL "${content}")
            return()
        endif()
    endif()
    file(WRITE "${path}" "${content}")
endfunction()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
write_if_changed("${OUTPUT_DIR}/plugin_registrant.h" "${header_text}")
write_if_changed("${OUTPUT_DIR}/plugin_registrant.cpp" "${source_text}")
if(DEFINED TARGETS_FILE AND NOT TARGETS_FILE STREQUAL "")
    # Pairs of a target and the entry that names it, per platform.
    set(targets_text "# Written by ${generator_name} from ${manifest_name}.\n")
    foreach(platform IN LISTS known_platforms)
        string(APPEND targets_text "set(plugin_targets_${platform}\n${targets_${platform}})\n")
    endforeach()
    write_if_changed("${TARGETS_FILE}" "${targets_text}")
endif()

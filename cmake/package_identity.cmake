# Writes the product's identity where the packaging scripts read it: package_identity.sh in the
# build folder, one shell assignment a line, every value single-quoted so that sourcing it runs
# nothing whatever a setting holds.
include_guard(GLOBAL)

function(ui_shell_quote out value)
    string(REPLACE "'" "'\\''" value "${value}")
    set(${out} "'${value}'" PARENT_SCOPE)
endfunction()

set(ui_identity_lines "# The product's identity, written by CMake (cmake/package_identity.cmake).\n")
set(UI_VERSION ${PROJECT_VERSION})
set(UI_VERSION_FOUR ${PROJECT_VERSION}.0)
foreach(name UI_PRODUCT_NAME UI_PROGRAM_NAME UI_APP_ID UI_PUBLISHER UI_PUBLISHER_EMAIL
        UI_VERSION UI_VERSION_FOUR)
    ui_shell_quote(quoted "${${name}}")
    string(APPEND ui_identity_lines "${name}=${quoted}\n")
endforeach()
# Copied only when it changed, so that nothing that reads it is redone for nothing.
file(WRITE ${PROJECT_BINARY_DIR}/package_identity.sh.new "${ui_identity_lines}")
configure_file(${PROJECT_BINARY_DIR}/package_identity.sh.new
    ${PROJECT_BINARY_DIR}/package_identity.sh COPYONLY)

# Checks the identifier settings while the build is configured, so that a malformed one stops
# the configuration instead of the program at its start.

# Sets `out` to what is wrong with `value` as a registry identifier, or to nothing when it is
# one: eight, four, four, four and twelve hex digits joined by hyphens, in braces or without
# (the forms ole::Guid::parse takes).
function(bina_guid_problem value out)
    set(h "[0-9A-Fa-f]")
    set(h4 "${h}${h}${h}${h}")
    set(body "${h4}${h4}-${h4}-${h4}-${h4}-${h4}${h4}${h4}")
    if("${value}" MATCHES "^(${body}|[{]${body}[}])$")
        set(${out} "" PARENT_SCOPE)
    else()
        set(${out} "'${value}' is not an identifier of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} (hex digits)" PARENT_SCOPE)
    endif()
endfunction()

# Stops the configuration when the cache setting `name` is not an identifier.
function(bina_require_guid_setting name)
    bina_guid_problem("${${name}}" problem)
    if(problem)
        message(FATAL_ERROR "${name}: ${problem}")
    endif()
endfunction()

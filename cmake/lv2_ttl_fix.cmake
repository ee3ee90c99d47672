# Corrections to the LV2 data that the framework's helper writes into the bundle, run after it on
# every link of the LV2 target:  cmake -DBUNDLE=<path to Ombrelo.lv2> -P cmake/lv2_ttl_fix.cmake
#
# - the plug-in is also a doap:Project, the subject its doap:maintainer and doap:release need;
# - the empty author address (foaf:mbox <>, which hosts show as the bundle's own file) goes;
# - the choice and switch parameters get their scale points at the plain values the plug-in takes
#   (the helper writes 0 to 1 for every choice, so "1/16" would select "1/32");
# - the key under which the program index is saved in the preset state is declared;
# - the UI lists ui:noUserResize, a feature, as extension data and opts:interface, extension data,
#   as an optional feature: both entries go (the editor is resizable; ui:resize stays).
#
# What stays: lv2:portProperty on the parameters. The vocabulary defines it for ports only, but
# hosts read enumeration and toggled from it to show a parameter as a list or a switch.
cmake_minimum_required(VERSION 3.22)

if(NOT BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl" OR NOT EXISTS "${BUNDLE}/ui.ttl")
    message(FATAL_ERROR "lv2_ttl_fix: no generated dsp.ttl and ui.ttl in \"${BUNDLE}\"")
endif()

# replace_once(VAR FROM TO): FROM becomes TO in VAR. Without FROM the data must already hold TO (a
# second run); otherwise the framework's output has changed and this step needs a look.
function(replace_once var from to)
    string(FIND "${${var}}" "${from}" at)
    if(at EQUAL -1)
        string(FIND "${${var}}" "${to}" done)
        if(done EQUAL -1)
            message(FATAL_ERROR "lv2_ttl_fix: the framework's LV2 data changed; \"${from}\" not found")
        endif()
        return()
    endif()
    string(REPLACE "${from}" "${to}" result "${${var}}")
    set(${var} "${result}" PARENT_SCOPE)
endfunction()

file(READ "${BUNDLE}/dsp.ttl" dsp)
file(READ "${BUNDLE}/ui.ttl" ui)

replace_once(dsp "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n")
replace_once(dsp "\t\tfoaf:mbox <> ;\n" "")

# Scale points at plain values: in each parameter whose integer range holds exactly one step per
# scale point, the i-th point is minimum + i.
set(fixed "")
set(rest "${dsp}")
while(TRUE)
    string(FIND "${rest}" "lv2:scalePoint" sp)
    if(sp EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${rest}" 0 ${sp} head)
    string(SUBSTRING "${rest}" ${sp} -1 tail)
    string(FIND "${tail}" "] ." end)
    if(end EQUAL -1)
        message(FATAL_ERROR "lv2_ttl_fix: a scale point list without its end")
    endif()
    string(SUBSTRING "${tail}" 0 ${end} points)
    string(SUBSTRING "${tail}" ${end} -1 rest)

    # the range of this parameter: the last minimum and maximum before its scale points
    string(REGEX MATCHALL "lv2:minimum [-0-9.e]+" mins "${head}")
    string(REGEX MATCHALL "lv2:maximum [-0-9.e]+" maxs "${head}")
    list(GET mins -1 lo)
    list(GET maxs -1 hi)
    string(REPLACE "lv2:minimum " "" lo "${lo}")
    string(REPLACE "lv2:maximum " "" hi "${hi}")
    string(REGEX MATCHALL "rdf:value [-0-9.e]+" values "${points}")
    list(LENGTH values count)

    if(lo MATCHES "^-?[0-9]+$" AND hi MATCHES "^-?[0-9]+$")
        math(EXPR steps "${hi} - ${lo} + 1")
        if(steps EQUAL count)
            set(renumbered "")
            set(left "${points}")
            set(i 0)
            while(i LESS count)
                string(FIND "${left}" "rdf:value " at)
                string(SUBSTRING "${left}" 0 ${at} before)
                string(SUBSTRING "${left}" ${at} -1 left)
                string(FIND "${left}" " ;" stop)
                string(SUBSTRING "${left}" ${stop} -1 left)
                math(EXPR value "${lo} + ${i}")
                string(APPEND renumbered "${before}rdf:value ${value}")
                math(EXPR i "${i} + 1")
            endwhile()
            set(points "${renumbered}${left}")
        endif()
    endif()
    string(APPEND fixed "${head}${points}")
endwhile()
set(dsp "${fixed}${rest}")

string(FIND "${dsp}" "plug:Program\n" declared)
if(declared EQUAL -1)
    string(APPEND dsp "\nplug:Program\n"
                      "\ta rdf:Property ;\n"
                      "\trdfs:label \"Program\" ;\n"
                      "\trdfs:comment \"Index of the host program, kept in the plug-in's saved state\" ;\n"
                      "\trdfs:range xsd:int .\n")
endif()

replace_once(ui "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n" "\t\topts:interface ,\n\t\tui:resize ;\n")
replace_once(ui "\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options ;" "\t\tui:resize ,\n\t\topts:options ;")

file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

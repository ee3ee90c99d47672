#!/usr/bin/env bash
# The installed LV2 bundle: lv2info finds the plug-in with its ports and 17 parameters, the choice
# parameters list their scale points at the plain values the plug-in takes, and lv2_validate
# reports no error but one kind, from the data the framework's LV2 helper writes (the build
# corrects the rest, see cmake/lv2_ttl_fix.cmake):
#
#   portProperty on a parameter   the framework marks bool/choice parameters lv2:enumeration and
#                                 lv2:toggled; the vocabulary allows these on ports only, but hosts
#                                 read them to show a parameter as a list or a switch
#
# Usage: tests/hosts/lv2-validate.sh
source "$(dirname "$0")/common.sh"
require lv2info lv2_validate sord_validate

bundle="$HOME/.lv2/Ombrelo.lv2"
failures=0

info="$(lv2info "$URI" 2>&1)" || { echo "$info"; log "FAIL: lv2info cannot load $URI"; exit 1; }
audio_in=$(grep -c 'lv2core#AudioPort' <<<"$info" || true)
# lv2info lists ports only; the parameters are patch properties declared in dsp.ttl
params=$(grep -c 'a lv2:Parameter' "$bundle/dsp.ttl" || true)
name=$(sed -n 's/^[[:space:]]*Name:[[:space:]]*//p' <<<"$info" | head -1)
log "lv2info: name \"$name\", $audio_in audio port(s), $params parameter(s)"
[ "$name" = "Ombrelo" ] || { log "unexpected name"; failures=$((failures + 1)); }
[ "$audio_in" -eq 4 ] || { log "expected 4 audio ports (stereo in, stereo out)"; failures=$((failures + 1)); }
[ "$params" -eq 17 ] || { log "expected 17 parameters"; failures=$((failures + 1)); }

# scale points: "1/16" is division 1 and "1 Bar" division 5, "Oct Down" octaveMode 2
for point in '1/16|1' '1 Bar|5' 'Oct Down|2'; do
    if ! grep -A1 -F "rdfs:label \"${point%|*}\" ;" "$bundle/dsp.ttl" | grep -q -F "rdf:value ${point#*|} ;"; then
        log "the scale point \"${point%|*}\" is not at ${point#*|}"
        failures=$((failures + 1))
    fi
done

out="$(lv2_validate "$bundle"/*.ttl 2>&1 || true)"
# one line per error: the message and the next three lines (subject, predicate, object)
errors="$(awk '/^error:/ { if (e) print e; e = $0; n = 3; next } n > 0 && NF { gsub(/^ +/, ""); e = e " | " $0; n-- } END { if (e) print e }' <<<"$out")"
total=$(grep -c . <<<"$errors" || true)
known='^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> \| https://brisko-plugins.org/plugins/ombrelo:[A-Za-z]+ \| http://lv2plug.in/ns/lv2core#portProperty'
unknown="$(grep -v -E "$known" <<<"$errors" | grep . || true)"
nunknown=$(grep -c . <<<"$unknown" || true)
log "lv2_validate: $total error(s), $((total - nunknown)) of them portProperty on a parameter, $nunknown other"
if [ "$nunknown" -gt 0 ]; then
    echo "$unknown"
    failures=$((failures + 1))
fi
grep -q '^warning' <<<"$out" && grep -A3 '^warning' <<<"$out"

[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL"; exit 1; }

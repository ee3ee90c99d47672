#!/usr/bin/env bash
# The installed LV2 bundle: lv2info finds the plug-in with its ports and 17 parameters, and
# lv2_validate reports no error outside the list below. Every listed error comes from the data
# that JUCE's LV2 helper writes (dsp.ttl, ui.ttl, manifest.ttl), not from anything of ours:
#
#   portProperty on a parameter   JUCE marks bool/choice parameters lv2:enumeration/lv2:toggled;
#                                 the vocabulary allows these on ports only, hosts read them as hints
#   doap:maintainer / doap:release  metadata on the plug-in, which is not also typed doap:Project
#   UI extensionData / optionalFeature  the UI's idle/resize interfaces, not typed in the vocabulary
#   foaf:mbox <>                  (not an error; lv2info shows the bundle file as "Author Email")
#   <...:Program> undefined, no label  the key JUCE uses for its one program in presets; only the
#                                 plug-in itself reads it back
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

out="$(lv2_validate "$bundle"/*.ttl 2>&1 || true)"
# one line per error: the message and the next three lines (subject, predicate, object)
errors="$(awk '/^error:/ { if (e) print e; e = $0; n = 3; next } n > 0 && NF { gsub(/^ +/, ""); e = e " | " $0; n-- } END { if (e) print e }' <<<"$out")"
total=$(grep -c . <<<"$errors" || true)
known='^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> \| https://brisko-plugins.org/plugins/ombrelo:[A-Za-z]+ \| http://lv2plug.in/ns/lv2core#portProperty'
known+='|^error: Subject not in domain <http://usefulinc.com/ns/doap#Project> \| https://brisko-plugins.org/plugins/ombrelo \| http://usefulinc.com/ns/doap#(maintainer|release)'
known+='|^error: Object not in range <http://lv2plug.in/ns/lv2core#(ExtensionData|Feature)> \| https://brisko-plugins.org/plugins/ombrelo:UI'
known+='|^error: (Use of undefined property|Property <https://brisko-plugins.org/plugins/ombrelo:Program> has no label) \| [^|]* \| https://brisko-plugins.org/plugins/ombrelo:Program'
unknown="$(grep -v -E "$known" <<<"$errors" | grep . || true)"
nunknown=$(grep -c . <<<"$unknown" || true)
log "lv2_validate: $total error(s), $((total - nunknown)) from the framework's generated data, $nunknown other"
if [ "$nunknown" -gt 0 ]; then
    echo "$unknown"
    failures=$((failures + 1))
fi
grep -q '^warning' <<<"$out" && grep -A3 '^warning' <<<"$out"

[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL"; exit 1; }

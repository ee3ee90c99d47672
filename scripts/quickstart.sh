#!/usr/bin/env bash
# First run: installs what is missing, builds in Release, installs the VST3 and LV2 bundles for
# this user, and renders the demo phrase through the effect.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"

artefacts="$build/Ombrelo_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Ombrelo.vst3" "$HOME/.lv2/Ombrelo.lv2"
cp -R "$artefacts/VST3/Ombrelo.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Ombrelo.lv2" "$HOME/.lv2/"

demo="$build/demo"
mkdir -p "$demo"
"$build/bin/ombrelo-demo-phrase" "$demo/demo-phrase.wav"
"$build/bin/ombrelo-render" "$demo/demo-phrase.wav" "$demo/demo-phrase-ombrelo.wav" --tail 3

echo
echo "Ombrelo is built and installed:"
echo "  VST3 plug-in:  $HOME/.vst3/Ombrelo.vst3"
echo "  LV2 plug-in:   $HOME/.lv2/Ombrelo.lv2"
echo "  Standalone:    $artefacts/Standalone/Ombrelo"
echo "  render tool:   $build/bin/ombrelo-render"
echo "  demo input:    $demo/demo-phrase.wav"
echo "  demo rendered: $demo/demo-phrase-ombrelo.wav"
echo "  in a browser:  bash scripts/web-demo.sh"

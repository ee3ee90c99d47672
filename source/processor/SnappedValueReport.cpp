/*
 * Keeps a listener on each parameter in the table that is neither legacy nor continuous. The
 * listener only sets an atomic flag when a written value differs from its snapped form.
 * reportPending, run by the timer or called directly, later sends that snapped form to the host.
 */
#include "SnappedValueReport.h"

#include "ParameterTable.h"

#include <cmath>

namespace ombrelo
{
namespace
{
    float snappedOf (const juce::RangedAudioParameter& p, float normalised)
    {
        // the plain value the plug-in uses, back in the host's 0..1
        return p.convertTo0to1 (p.convertFrom0to1 (normalised));
    }
} // namespace

void SnappedValueReport::Watch::parameterValueChanged (int, float newValue)
{
    // On a two-way switch 0.62 snaps to 1.0 and is marked; the reported 1.0 already equals its
    // snapped form, so a report does not mark itself again.
    if (std::isfinite (newValue) && newValue != snappedOf (*parameter, newValue))
        pending.store (true, std::memory_order_release);
}

SnappedValueReport::SnappedValueReport (juce::AudioProcessorValueTreeState& parameters, bool reportsByItself)
{
    for (const auto& d : parameterTable)
    {
        if (d.legacy || d.kind == ParameterKind::continuous)
            continue;
        auto* p = parameters.getParameter (d.id);
        if (p == nullptr)
            continue;
        auto watch = std::make_unique<Watch>();
        watch->parameter = p;
        p->addListener (watch.get());
        watches.push_back (std::move (watch));
    }

    if (reportsByItself)
        startTimerHz (20);
}

SnappedValueReport::~SnappedValueReport()
{
    stopTimer();
    for (auto& w : watches)
        w->parameter->removeListener (w.get());
}

void SnappedValueReport::reportPending()
{
    // The flag is cleared before the value is read, so a write that lands in between marks it
    // again for the next round.
    for (auto& w : watches)
        if (w->pending.exchange (false, std::memory_order_acq_rel))
        {
            auto& p = *w->parameter;
            p.setValueNotifyingHost (snappedOf (p, p.getValue()));
        }
}
} // namespace ombrelo

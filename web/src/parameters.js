// The plug-in's parameters as the page shows them: a control's travel maps onto the plain value the
// way a host's slider moves the parameter (the normalised value, skewed), the value is snapped to the
// parameter's step, and the text is the plug-in's own value text with its decimals and unit.

const f32 = Math.fround;

export class Parameter
{
    constructor (entry)
    {
        Object.assign (this, entry);
        this.minimum = f32 (entry.minimum);
        this.maximum = f32 (entry.maximum);
        this.step = f32 (entry.step);
        this.skew = f32 (entry.skew ?? 1);
        this.default = f32 (entry.default);
        this.choices = entry.choices ?? [];
        this.label = entry.label ?? "";
        this.decimals = entry.decimals ?? 0;
        this.legacy = entry.legacy === true;
    }

    // A value the parameter can hold: clamped into the range and on the step grid from the minimum.
    snap (plain)
    {
        let v = Number.isFinite (plain) ? f32 (plain) : this.default;
        if (this.step > 0)
            v = f32 (this.minimum + f32 (this.step * Math.floor (f32 (f32 (v - this.minimum) / this.step) + 0.5)));
        return Math.min (this.maximum, Math.max (this.minimum, v));
    }

    // Travel (0 to 1 along a control) to the plain value a host's slider at that place sets.
    plainFromTravel (travel)
    {
        let p = Math.min (1, Math.max (0, travel));
        if (this.skew !== 1 && p > 0)
            p = Math.exp (Math.log (p) / this.skew);
        return this.snap (f32 (this.minimum + f32 ((this.maximum - this.minimum) * p)));
    }

    travelFromPlain (plain)
    {
        const p = Math.min (1, Math.max (0, (plain - this.minimum) / (this.maximum - this.minimum)));
        return this.skew === 1 ? p : Math.pow (p, this.skew);
    }

    // The value text as the plug-in shows it, without the unit.
    valueText (plain)
    {
        if (this.kind === "toggle")
            return plain >= 0.5 ? "On" : "Off";
        if (this.kind === "choice")
            return this.choices[Math.round (plain)] ?? String (plain);
        return f32 (plain).toFixed (this.decimals);
    }

    // The value text with its unit, as a host lists it.
    displayText (plain)
    {
        const text = this.valueText (plain);
        return this.label !== "" ? `${text} ${this.label}` : text;
    }

    // A typed value ("500", "500 ms", "-3.5dB") as a plain value, or NaN when it does not read as one.
    parseText (text)
    {
        const trimmed = String (text).trim();
        if (this.kind === "choice")
        {
            const index = this.choices.findIndex ((c) => c.toLowerCase() === trimmed.toLowerCase());
            return index >= 0 ? index : NaN;
        }
        const match = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)\s*([a-z%]*)$/i.exec (trimmed);
        if (match === null || (match[2] !== "" && match[2].toLowerCase() !== this.label.toLowerCase()))
            return NaN;
        return Number (match[1]);
    }
}

export class ParameterSet
{
    // entries: parameters.json, in the plug-in's table order (its index is the C API's index).
    constructor (entries)
    {
        if (!Array.isArray (entries) || entries.length === 0)
            throw new Error ("parameters.json holds no parameters");
        this.all = entries.map ((e) => new Parameter (e));
        this.all.forEach ((p, i) => {
            if (p.index !== i)
                throw new Error (`parameters.json: "${p.id}" is at position ${i} but has index ${p.index}`);
        });
        this.byId = new Map (this.all.map ((p) => [p.id, p]));
    }

    defaults() { return this.all.map ((p) => p.default); }

    // The values a factory preset sets: every parameter it names, the others at their defaults.
    valuesOfPreset (preset)
    {
        return this.all.map ((p) => p.snap (preset.values[p.id] ?? p.default));
    }
}

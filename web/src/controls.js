// The controls, generated from the parameter table: a slider with an editable value text for each
// continuous parameter, a switch for each toggle and a list for the division. Parameters the audio
// path never reads (kept only to convert old saved states) get no control.

// Where each parameter sits on the page; a parameter not named here goes to the last group.
const groups = [
    { title: "Delay", className: "group-delay", ids: ["time", "feedback", "fade"] },
    { title: "Tempo and freeze", className: "group-sync", ids: ["sync", "division", "dotted", "freeze"] },
    { title: "Wear and width", className: "group-wear", ids: ["age", "ageMotion", "spread"] },
    { title: "Octaves", className: "group-octave", ids: ["octaveLow", "octaveNormal", "octaveHigh"] },
    { title: "Mix and level", className: "group-output", ids: ["mix", "output"] },
];

// Slider positions along the travel; arrow keys move one hundredth, with Shift one thousandth.
const travelSteps = 1000;

function element (tag, attributes = {}, ...children)
{
    const e = document.createElement (tag);
    for (const [k, v] of Object.entries (attributes))
        if (k === "className")
            e.className = v;
        else
            e.setAttribute (k, v);
    e.append (...children);
    return e;
}

export class Controls
{
    // onChange (index, plain) is called for every value the user sets; hostValue (index, plain) gives
    // the value the plug-in holds after a host writes that plain value (by default the step snapping).
    constructor (container, parameters, onChange, hostValue = (index, plain) => parameters.all[index].snap (plain))
    {
        this.parameters = parameters;
        this.hostValue = hostValue;
        this.values = parameters.defaults().map ((v, i) => hostValue (i, v));
        this.onChange = onChange;
        this.views = new Map (); // index -> { update (plain) }

        const placed = new Set();
        const shown = parameters.all.filter ((p) => !p.legacy);
        for (const group of groups)
        {
            const members = group.ids.map ((id) => parameters.byId.get (id)).filter ((p) => p !== undefined && !p.legacy);
            members.forEach ((p) => placed.add (p.id));
            this.addGroup (container, group.title, group.className, members);
        }
        const rest = shown.filter ((p) => !placed.has (p.id));
        if (rest.length > 0)
            this.addGroup (container, "More", "group-more", rest);
    }

    addGroup (container, title, className, members)
    {
        if (members.length === 0)
            return;
        const fieldset = element ("fieldset", { className: `group ${className}` }, element ("legend", {}, title));
        for (const p of members)
            fieldset.append (p.kind === "toggle" ? this.makeToggle (p) : p.kind === "choice" ? this.makeChoice (p) : this.makeSlider (p));
        container.append (fieldset);
    }

    set (index, plain, fromUser)
    {
        const value = this.hostValue (index, plain);
        this.values[index] = value;
        this.views.get (index)?.update (value);
        if (fromUser)
            this.onChange (index, value);
    }

    // Every value at once (a preset); the listener hears each of them.
    setAll (values)
    {
        values.forEach ((v, i) => this.set (i, v, false));
        values.forEach ((v, i) => this.onChange (i, this.values[i]));
    }

    makeSlider (p)
    {
        const id = `control-${p.id}`;
        const slider = element ("input", {
            type: "range", id, min: "0", max: String (travelSteps), step: "1", className: `slider slider-${p.id}`,
        });
        const text = element ("input", {
            type: "text", className: "value-text", "aria-label": `${p.name} value`, inputmode: "decimal",
            spellcheck: "false", autocomplete: "off",
        });
        const update = (plain) => {
            slider.value = String (Math.round (p.travelFromPlain (plain) * travelSteps));
            slider.setAttribute ("aria-valuetext", p.displayText (plain));
            if (document.activeElement !== text)
                text.value = p.displayText (plain);
            text.classList.remove ("invalid");
        };
        slider.addEventListener ("input", () => this.set (p.index, p.plainFromTravel (Number (slider.value) / travelSteps), true));
        slider.addEventListener ("keydown", (event) => {
            const moves = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 10, PageDown: -10 };
            if (!(event.key in moves))
                return;
            event.preventDefault();
            const stepSize = event.shiftKey ? 1 : 10;
            const travel = Math.min (travelSteps, Math.max (0, Number (slider.value) + moves[event.key] * stepSize));
            this.set (p.index, p.plainFromTravel (travel / travelSteps), true);
        });
        slider.addEventListener ("dblclick", () => this.set (p.index, p.default, true));
        const commitText = () => {
            const plain = p.parseText (text.value);
            if (Number.isNaN (plain))
            {
                text.classList.add ("invalid");
                text.setAttribute ("title", `Type a number${p.label !== "" ? ` in ${p.label}` : ""}, ${p.displayText (p.minimum)} to ${p.displayText (p.maximum)}`);
                return;
            }
            this.set (p.index, plain, true);
            text.value = p.displayText (this.values[p.index]);
        };
        text.addEventListener ("change", commitText);
        text.addEventListener ("keydown", (event) => {
            if (event.key === "Enter")
                commitText();
            else if (event.key === "Escape")
                update (this.values[p.index]);
        });
        text.addEventListener ("blur", () => update (this.values[p.index]));
        this.views.set (p.index, { update });
        update (this.values[p.index]);
        return element ("div", { className: `control control-continuous control-${p.id}` },
                        element ("label", { for: id }, p.name), slider, text);
    }

    makeToggle (p)
    {
        const id = `control-${p.id}`;
        const box = element ("input", { type: "checkbox", role: "switch", id, className: "switch" });
        const state = element ("span", { className: "switch-state", "aria-hidden": "true" });
        const update = (plain) => {
            box.checked = plain >= 0.5;
            state.textContent = p.valueText (plain);
        };
        box.addEventListener ("change", () => this.set (p.index, box.checked ? 1 : 0, true));
        this.views.set (p.index, { update });
        update (this.values[p.index]);
        return element ("div", { className: `control control-toggle control-${p.id}` },
                        element ("label", { for: id }, p.name), box, state);
    }

    makeChoice (p)
    {
        const id = `control-${p.id}`;
        const list = element ("select", { id, className: "choice" },
                              ...p.choices.map ((name, i) => element ("option", { value: String (i) }, name)));
        const update = (plain) => { list.value = String (Math.round (plain)); };
        list.addEventListener ("change", () => this.set (p.index, Number (list.value), true));
        this.views.set (p.index, { update });
        update (this.values[p.index]);
        return element ("div", { className: `control control-choice control-${p.id}` },
                        element ("label", { for: id }, p.name), list);
    }
}

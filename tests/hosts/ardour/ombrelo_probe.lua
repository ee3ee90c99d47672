ardour {
	["type"]    = "dsp",
	name        = "Ombrelo Host Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Brisko Plugins",
	description = [[Test source for the host suite: replaces its input by short bursts at fixed session positions, so that every export of a session carries the same signal.]]
}

-- Must match `wavtool.py clicks`: bursts at these times (seconds), 12 ms long, decaying.
local onsets = { 0.25, 1.9 }

local rate = 48000

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (r)
	rate = r
end

local function sample_at (pos, channel)
	for _, t0 in ipairs (onsets) do
		local i = pos - math.floor (t0 * rate + 0.5)
		if i >= 0 and i < math.floor (0.012 * rate + 0.5) then
			local t = i / rate
			local f = channel == 1 and 1000 or 1500
			return 0.5 * math.exp (-t / 0.003) * math.sin (2 * math.pi * f * t)
		end
	end
	return 0
end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local start = Session:transport_sample ()
	for c = 1, 2 do
		local o = outs[c]:array ()
		for s = 1, n_samples do
			o[s] = rolling and sample_at (start + s - 1, c) or 0
		end
	end
end

ardour {
	["type"]    = "dsp",
	name        = "Ombrelo Free Sine Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Brisko Plugins",
	description = [[Test source for the host suite: replaces its input by a 997 Hz sine at half scale that runs on whatever the transport does, so that a loop jump or a locate leaves the input continuous.]]
}

local rate = 48000
local phase = 0

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local l = outs[1]:array ()
	local r = outs[2]:array ()
	local w = 2 * math.pi * 997 / rate
	for s = 1, n_samples do
		local v = 0.5 * math.sin (phase)
		l[s] = v
		r[s] = v
		phase = phase + w
		if phase > 2 * math.pi then phase = phase - 2 * math.pi end
	end
end

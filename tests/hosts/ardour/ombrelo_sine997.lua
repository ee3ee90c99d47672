ardour {
	["type"]    = "dsp",
	name        = "Ombrelo Sine 997 Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Brisko Plugins",
	description = [[Test source for the host suite: replaces its input by a 997 Hz sine at half scale, in phase with the session position while the transport rolls, silence while it stands.]]
}

local rate = 48000

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local start = Session:transport_sample ()
	for c = 1, 2 do
		local o = outs[c]:array ()
		for s = 1, n_samples do
			o[s] = rolling and 0.5 * math.sin (2 * math.pi * 997 * (start + s - 1) / rate) or 0
		end
	end
end

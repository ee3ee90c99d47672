ardour {
	["type"]    = "dsp",
	name        = "Ombrelo Step Meter",
	category    = "Utility",
	license     = "MIT",
	author      = "Brisko Plugins",
	description = [[Test meter for the host suite: passes its input on and keeps the largest sample-to-sample step of the left channel, and where it happened, for the session script to read.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local last = 0
local count = 0

function dsp_init (r)
	self:shmem ():allocate (2)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem ():to_float (0):array ()
	for c = 1, 2 do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end
	local x = outs[1]:array ()
	for s = 1, n_samples do
		local step = math.abs (x[s] - last)
		last = x[s]
		count = count + 1
		-- the first second holds the session's own start
		if count > 48000 and step > shm[1] then
			shm[1] = step
			shm[2] = count / 48000
		end
	end
end

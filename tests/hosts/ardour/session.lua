-- Headless Ardour session for the host suite (run by ardour7-lua, see ardour.sh).
--
--   ardour7-lua session.lua create DIR NAME FORMAT BPM SECONDS EXPORT_DIR EXPORT_NAME ID=VALUE...
--   ardour7-lua session.lua reload DIR NAME FORMAT BPM SECONDS EXPORT_DIR EXPORT_NAME
--
-- create: a session at 48 kHz with the tempo BPM, one stereo track holding the probe source and
-- Ombrelo (FORMAT LV2 or VST3) with the given plain values; exports SECONDS from the start, saves.
-- reload: opens the saved session, prints Ombrelo's values, exports again, saves a snapshot
-- named "reloaded" (so the plug-in writes its state once more).
--   ardour7-lua session.lua roll DIR NAME FORMAT BPM SECONDS EXPORT_DIR loop|locate
-- roll: plays the saved session in real time and prints the step meter's largest step.
-- OMBRELO_ARDOUR_METER=1 puts a step meter after Ombrelo (create only); EXPORT_NAME "-" exports nothing.
-- OMBRELO_ARDOUR_TEMPO_CHANGE="SECONDS:BPM" adds a second tempo to the map (create only).
-- Lines starting with "ombrelo:" are read by ardour.sh.

local mode, dir, name, format, bpm, seconds, export_dir, export_name =
	arg[1], arg[2], arg[3], arg[4], tonumber (arg[5]), tonumber (arg[6]), arg[7], arg[8]

local uri = "https://brisko-plugins.org/plugins/ombrelo"
local export_preset = "7d3e2c1a-0b6f-4c1e-9a51-0e6b1f3a5c20" -- ombrelo-float.preset
local rate = 48000

-- the parameters in host order, with what is needed to turn a plain value into VST3's 0..1
local params = {
	{ "time", 50, 4000, 0.1, 0.35 }, { "feedback", 0, 100, 0.01, 1 }, { "fade", 2, 250, 0.1, 0.45 },
	{ "age", 0, 100, 0.01, 1 }, { "spread", 0, 100, 0.01, 1 }, { "mix", 0, 100, 0.01, 1 },
	{ "freeze", 0, 1, 1, 1 }, { "sync", 0, 1, 1, 1 }, { "division", 0, 5, 1, 1 }, { "dotted", 0, 1, 1, 1 },
	{ "octaveMode", 0, 2, 1, 1 }, { "octaveBlend", 0, 100, 0.01, 1 }, { "octaveLow", 0, 100, 0.01, 1 },
	{ "octaveNormal", 0, 100, 0.01, 1 }, { "octaveHigh", 0, 100, 0.01, 1 }, { "ageMotion", 0, 100, 0.01, 1 },
	{ "output", -60, 6, 0.01, 1 },
}

local function fail (msg)
	print ("ombrelo: error " .. msg)
	quit ()
	error (msg)
end

local function to_normalised (p, v)
	local lo, hi, step, skew = p[2], p[3], p[4], p[5]
	v = lo + math.floor ((v - lo) / step + 0.5) * step
	v = math.max (lo, math.min (hi, v))
	local x = (v - lo) / (hi - lo)
	return skew == 1 and x or x ^ skew
end

local function to_plain (p, x)
	local lo, hi, skew = p[2], p[3], p[5]
	return lo + (hi - lo) * (skew == 1 and x or x ^ (1 / skew))
end

-- Ombrelo's controls by ID. LV2: its parameters are patch properties, which Ardour keeps as
-- property controls named after the property URI (the URID is Ardour's own, so look it up).
-- VST3: the first 17 plug-in parameters in host order, normalised.
local function controls (proc)
	local a = proc:to_automatable ()
	local found = {}
	if format == "LV2" then
		local property = ARDOUR.AutomationType.PluginAutomation + 1 -- PluginPropertyAutomation
		for id = 0, 4096 do
			local c = a:automation_control (Evoral.Parameter (property, 0, id), false)
			if not c:isnil () then
				local pid = c:name ():match (uri:gsub ("%p", "%%%0") .. ":(%w+)$")
				if pid then found[pid] = c end
			end
		end
	else
		for i, p in ipairs (params) do
			local c = a:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i - 1), false)
			if not c:isnil () then found[p[1]] = c end
		end
	end
	return found
end

local function find_ombrelo (track)
	for i = 0, 8 do
		local proc = track:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name () == "Ombrelo" then return proc end
	end
	return nil
end

local function print_values (proc)
	local c = controls (proc)
	for _, p in ipairs (params) do
		if c[p[1]] then
			local v = c[p[1]]:get_value ()
			if format == "VST3" then v = to_plain (p, v) end
			print (string.format ("ombrelo: value %s=%.4f", p[1], v))
		else
			print ("ombrelo: value " .. p[1] .. "=missing")
		end
	end
end

local function export ()
	local e = Session:simple_export ()
	e:set_range (0, math.floor (seconds * rate))
	if not e:set_preset (export_preset) then fail ("export preset not found") end
	e:set_folder (export_dir)
	e:set_name (export_name)
	if not e:run_export () then fail ("export failed") end
	print ("ombrelo: exported " .. export_name)
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend then fail ("no dummy backend") end

if mode == "create" then
	if not create_session (dir, name, rate) then fail ("cannot create the session") end

	local tm = Temporal.TempoMap.fetch_writable ()
	tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
	-- OMBRELO_ARDOUR_TEMPO_CHANGE="SECONDS:BPM": a second tempo from that time on
	local change = os.getenv ("OMBRELO_ARDOUR_TEMPO_CHANGE")
	if change then
		local at, to = change:match ("^([%d.]+):([%d.]+)$")
		if not at then fail ("bad OMBRELO_ARDOUR_TEMPO_CHANGE " .. change) end
		tm:set_tempo (Temporal.Tempo (tonumber (to), tonumber (to), 4),
		              Temporal.timepos_t (math.floor (tonumber (at) * rate + 0.5)))
		print ("ombrelo: tempo " .. to .. " from " .. at .. " s")
	end
	Temporal.TempoMap.update (tm)

	local tl = Session:new_audio_track (2, 2, nil, 1, "Ombrelo test", ARDOUR.PresentationInfo.max_order,
	                                    ARDOUR.TrackMode.Normal, true)
	local track = tl:front ()
	-- the test source; OMBRELO_ARDOUR_PROBE names another Lua processor than the bursts
	local probe = ARDOUR.LuaAPI.new_luaproc (Session, os.getenv ("OMBRELO_ARDOUR_PROBE") or "Ombrelo Host Probe")
	if probe:isnil () then fail ("probe script not found") end
	track:add_processor_by_index (probe, 0, nil, true)

	local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
	local proc = ARDOUR.LuaAPI.new_plugin (Session, format == "LV2" and uri or "Ombrelo", kind, "")
	if proc:isnil () then fail ("Ombrelo " .. format .. " not found") end
	if track:add_processor_by_index (proc, 1, nil, true) ~= 0 then fail ("cannot insert Ombrelo") end
	print ("ombrelo: inserted " .. proc:display_name () .. " (" .. format .. ")")
	-- OMBRELO_ARDOUR_METER=1: the step meter after Ombrelo, for the roll mode
	if os.getenv ("OMBRELO_ARDOUR_METER") then
		local meter = ARDOUR.LuaAPI.new_luaproc (Session, "Ombrelo Step Meter")
		if meter:isnil () then fail ("step meter script not found") end
		track:add_processor_by_index (meter, 2, nil, true)
	end

	local c = controls (proc)
	local n = 0
	for _, p in ipairs (params) do if c[p[1]] then n = n + 1 end end
	print ("ombrelo: controls " .. n)
	for i = 9, #arg do
		local id, value = arg[i]:match ("^(%w+)=(.+)$")
		local wanted
		for _, p in ipairs (params) do if p[1] == id then wanted = p end end
		if not wanted or not c[id] then fail ("unknown parameter " .. tostring (id)) end
		local v = tonumber (value)
		if format == "VST3" then v = to_normalised (wanted, v) end
		c[id]:set_value (v, PBD.GroupControlDisposition.NoGroup)
	end
	-- let the values reach the plug-in on the process thread
	sleep (0.5)
	print_values (proc)
	if export_name ~= "-" then export () end
	Session:save_state ("", false, false, false, false, false)
	print ("ombrelo: saved")
elseif mode == "roll" then
	-- plays the saved session in real time: "loop" plays its loop range (put into the session file
	-- by the caller) for SECONDS; "locate" rolls, locates while rolling, stops, locates and starts
	if not load_session (dir, name) then fail ("cannot load the session") end
	local meter
	for t in Session:get_tracks ():iter () do
		for i = 0, 8 do
			local p = t:nth_plugin (i)
			if p:isnil () then break end
			if p:display_name () == "Ombrelo Step Meter" then meter = p end
		end
	end
	if not meter then fail ("no step meter in the session") end
	local ui = ARDOUR.TransportRequestSource.TRS_UI
	local roll = ARDOUR.LocateTransportDisposition.RollIfAppropriate
	sleep (1.5)
	if export_name == "loop" then
		local loop = Session:locations ():auto_loop_location ()
		if loop == nil then fail ("no loop range") end
		print ("ombrelo: loop " .. loop:start ():samples () .. " to " .. loop:_end ():samples ())
		Session:request_play_loop (true, true)
		Session:request_roll (ui)
		sleep (seconds)
	else
		Session:request_locate (math.floor (1.13 * rate), false, roll, ui)
		Session:request_roll (ui)
		sleep (2.3)
		Session:request_locate (math.floor (1.37 * rate), false, roll, ui) -- while rolling
		sleep (2.2)
		Session:request_stop (false, false, ui)
		sleep (0.7)
		Session:request_locate (math.floor (3.61 * rate), false, ARDOUR.LocateTransportDisposition.MustStop, ui)
		sleep (0.5)
		Session:request_roll (ui)
		sleep (2.5)
	end
	print ("ombrelo: rolled to " .. Session:transport_sample () .. ", rolling " .. tostring (Session:transport_rolling ()))
	local shm = meter:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
	print (string.format ("ombrelo: largest step %.4f at %.3f s", shm[1], shm[2]))
	Session:request_stop (false, false, ui)
	sleep (0.3)
else
	if not load_session (dir, name) then fail ("cannot load the session") end
	local proc
	for t in Session:get_tracks ():iter () do
		proc = proc or find_ombrelo (t)
	end
	if not proc then fail ("Ombrelo missing after reload") end
	print ("ombrelo: reloaded " .. proc:display_name ())
	print_values (proc)
	export ()
	Session:save_state ("reloaded", false, false, false, false, false)
	print ("ombrelo: saved reloaded")
end

close_session ()
quit ()

// The browser half of the web audio layer (src/audio/web/audio.cpp): Web Audio does the decoding and
// the output. The clock is the context time being heard: from the engine's own stamp
// (getOutputTimestamp) while that stamp is sane, else from currentTime less the output latency and
// the block handed to the output; smoothed, as both move in blocks and jitter. A context that does
// not run soon after Play (no sound device, autoplay blocked) is given up, and the show goes on in
// silence on the page's clock, after one line and a note on the page; should it run later after all
// (the viewer taps again, the output comes up), the sound joins the show where the silent clock is.
mergeInto(LibraryManager.library, {
  // The page may have a track decoded while the viewer is still on the title card.
  // The page makes the output inside the Play click, before the program starts (WebKit lets a context
  // run only when it is made or resumed in the click itself).
  $webAudio__postset: 'Module["predecodeAudio"] = function(path) { webAudio.predecode(path); };' +
                      'Module["prepareAudio"] = function() { webAudio.prepare(); };' +
                      'Module["resumeAudio"] = function() { webAudio.retry(); };',
  $webAudio: {
    context: null,
    resuming: false,   // a resume() has not settled yet
    openedAt: 0,       // performance.now() in ms when the context was made
    running: false,    // the context has been seen running, its time moving
    givenUp: false,    // the context did not run in time: every channel plays in silence
    late: null,        // the context given up, watched in case it runs after all
    lateTime: 0,       // its currentTime when it was given up
    // How far (s) the context given up must have run before the sound joins the show: an output that
    // comes up may render a block and then stand for a second or more before its sound flows (Chromium
    // on PulseAudio); until then the silent clock goes on.
    rejoinAfter: 0.1,
    stampFailures: 0,  // readings in a row whose stamp was not sane
    stampSuccesses: 0, // readings in a row whose stamp was sane, while it is not trusted
    stampTrusted: true,
    clock: null,       // the smoothed clock: {offset, now, heard, last, steps}; see smooth and heard
    decoded: {},       // by path: a promise of the decoded track
    sounds: [null],    // by id: {path, buffer, failed, waiting: [channel ids]}
    channels: [null],  // by id: {sound, base, state, started, source}
    // How long a context may take to run after it is made, in ms.
    startLimit: 3000,
    // How far the stamp's position may lie from currentTime less the latency, in seconds: the engines
    // move currentTime in whole output blocks (up to some 40 ms).
    stampTolerance: 0.08,
    // Seconds of context time being heard at performance time now (ms), given the engine's stamp (or
    // null), its currentTime and the output's latency (s). The stamp is used when it is a measurement
    // of its own (not currentTime restated: Firefox's stamp carried on to now is currentTime, what is
    // rendered rather than heard), not ahead of now nor of currentTime, and close to currentTime less
    // the latency;
    // otherwise that difference is the answer. Pure, for the tests.
    heardAt: function(stamp, now, currentTime, latency, tolerance) {
      var rendered = Math.max(0, currentTime - latency);
      if (!stamp || !(stamp.performanceTime > 0) || stamp.performanceTime > now) return {heard: rendered, sane: false};
      var heard = stamp.contextTime + (now - stamp.performanceTime) / 1000;
      // What is heard is never ahead of what is rendered (a stamp carried on over a stall of the output
      // can be).
      if (Math.abs(heard - currentTime) < 0.0005 || heard > currentTime) return {heard: rendered, sane: false};
      if (!(Math.abs(heard - rendered) <= tolerance)) return {heard: rendered, sane: false};
      return {heard: Math.max(0, heard), sane: true};
    },
    // The output's latency (s): outputLatency, plus baseLatency (the block handed from the context
    // to the output). An engine that reports no baseLatency (Firefox) still hands its output whole
    // blocks: the step in which its currentTime moves (the given step, s) stands for it, unless its
    // outputLatency is already two steps or more (Firefox's report, fixed when its output opens,
    // was seen to count that block in some runs and not in others: about 45-49 ms against 22-29 ms
    // for the same sound, heard some 44 ms after currentTime).
    latency: function(context, step) {
      var output = context.outputLatency || 0;
      return output + (context.baseLatency || (output < 2 * step ? step : 0));
    },
    // The step in which currentTime moves (s): the median of the recent steps seen between readings
    // (a reading now and then sees two steps at once, or a short one). Pure, for the tests.
    step: function(steps) {
      if (!steps.length) return 0;
      var sorted = steps.slice().sort(function(a, b) { return a - b; });
      return sorted[sorted.length >> 1];
    },
    // The smoothed clock (s) at performance time now (ms), given a reading of what is heard (s). The
    // readings move in the engine's blocks and jitter with its latency reports; the clock runs with
    // the page's clock, drawn towards the readings (over smoothing, s), and never goes backward. A
    // reading more than snap (s) from it (the start, an output that fell behind) sets it afresh.
    // It keeps within lead (s) ahead of the reading: over a stall of the page and the output together
    // the page's clock runs on and the output's does not.
    smoothing: 0.5,
    snap: 0.05,
    lead: 0.025,
    smooth: function(clock, heard, now) {
      var offset = heard - now / 1000;
      if (clock.offset === null || Math.abs(offset - clock.offset) > webAudio.snap) {
        clock.offset = offset;
      } else {
        var weight = 1 - Math.exp(-Math.max(0, now - clock.now) / 1000 / webAudio.smoothing);
        clock.offset += (offset - clock.offset) * weight;
      }
      clock.now = now;
      clock.heard = Math.max(clock.heard, Math.min(now / 1000 + clock.offset, heard + webAudio.lead));
      return clock.heard;
    },
    newClock: function() {
      return {offset: null, now: 0, heard: 0, last: null, steps: []};
    },
    // Seconds of context time being heard now. A stamp found insane three readings in a row (WebKit's
    // runs ahead of the page's clock and faster than real time; a loaded machine delays Chromium's) is
    // set aside until it has been sane for stampRecovery readings in a row.
    stampRecovery: 20,
    heard: function() {
      var context = webAudio.context;
      var clock = webAudio.clock || (webAudio.clock = webAudio.newClock());
      var now = performance.now();
      var currentTime = context.currentTime;
      if (clock.last !== null && currentTime > clock.last && currentTime - clock.last < 0.1) {
        clock.steps.push(currentTime - clock.last);
        if (clock.steps.length > 31) clock.steps.shift();
      }
      clock.last = currentTime;
      var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
      var reading = webAudio.heardAt(stamp, now, currentTime, webAudio.latency(context, webAudio.step(clock.steps)),
                                     webAudio.stampTolerance);
      if (stamp && stamp.performanceTime > 0) {
        webAudio.stampFailures = reading.sane ? 0 : webAudio.stampFailures + 1;
        webAudio.stampSuccesses = reading.sane ? webAudio.stampSuccesses + 1 : 0;
        if (webAudio.stampFailures >= 3) webAudio.stampTrusted = false;
        if (webAudio.stampSuccesses >= webAudio.stampRecovery) webAudio.stampTrusted = true;
      }
      var heard = webAudio.stampTrusted || !reading.sane ? reading.heard :
          Math.max(0, currentTime - webAudio.latency(context, webAudio.step(clock.steps)));
      return webAudio.smooth(clock, heard, now);
    },
    // What to do about a context at performance time now (ms): 'running' once its time moves,
    // 'give up' when it has not by startLimit after it was made, else 'wait'. Pure, for the tests.
    verdict: function(state, currentTime, now, openedAt, startLimit) {
      if (state === 'running' && currentTime > 0) return 'running';
      return now - openedAt >= startLimit ? 'give up' : 'wait';
    },
    // Called every frame until the context runs or is given up. Only a channel that needs the
    // context (playing, or waiting for the decoder) makes it give up.
    watch: function() {
      if (webAudio.late) {
        var late = webAudio.late;
        if (late.state === 'running' && late.currentTime > webAudio.lateTime + webAudio.rejoinAfter) webAudio.rejoin();
        return;
      }
      var context = webAudio.context;
      if (!context || webAudio.running || webAudio.givenUp) return;
      var verdict = webAudio.verdict(context.state, context.currentTime, performance.now(), webAudio.openedAt,
                                     webAudio.startLimit);
      if (verdict === 'running') {
        webAudio.running = true;
        return;
      }
      var needed = webAudio.channels.some(function(c) {
        return c && (c.state === 'playing' || c.state === 'waiting' || c.state === 'starting');
      });
      if (verdict !== 'give up' || !needed) return;
      webAudio.givenUp = true;
      var reason = context.state === 'running' ? 'its time does not move' : 'it stays ' + context.state;
      err('marrowick: the browser\'s sound output did not start (' + reason + '); going on in silence');
      if (Module['onSilent']) Module['onSilent']();
      webAudio.channels.forEach(function(channel, id) {
        if (!channel || (channel.state !== 'playing' && channel.state !== 'waiting')) return;
        channel.base = webAudio.position(channel);
        webAudio.halt(channel);
        var sound = webAudio.sounds[channel.sound];
        sound.waiting = sound.waiting.filter(function(waiting) { return waiting !== id; });
        webAudio.start(channel);
      });
      webAudio.context = null;
      webAudio.late = context;
      webAudio.lateTime = context.currentTime;
    },
    // The context given up runs after all: it becomes the show's output again, and each channel that
    // plays in silence goes on with sound from the silent clock's position (which the clock then holds
    // for the output's latency rather than going back).
    rejoin: function() {
      webAudio.context = webAudio.late;
      webAudio.late = null;
      webAudio.givenUp = false;
      webAudio.running = true;
      webAudio.clock = null;
      webAudio.channels.forEach(function(channel) {
        if (!channel || channel.state !== 'silent' || !webAudio.sounds[channel.sound].buffer) return;
        channel.base = webAudio.position(channel);
        webAudio.start(channel);
      });
      if (Module['onSoundBack']) Module['onSoundBack']();
    },
    // The viewer's click, tap or key while the show plays in silence: the given-up context is asked to
    // run again (a browser lets it only inside such an event).
    retry: function() {
      var context = webAudio.late;
      if (!context || context.state === 'closed') return;
      try {
        context.resume().catch(function() {});
      } catch (e) {}
    },
    prepared: null,    // a context made by the page in the Play click, for web_audio_open
    prepare: function() {
      if (webAudio.prepared || typeof AudioContext == 'undefined') return;
      try {
        webAudio.prepared = new AudioContext();
        webAudio.prepared.resume().catch(function() {});
      } catch (e) {
        webAudio.prepared = null;
      }
    },
    // Decoding needs no output, and an OfflineAudioContext needs no click to be made; its rate is the
    // one the show's track is made at, and playback converts to the output's rate in any case.
    predecode: function(path) {
      var bytes;
      try {
        bytes = FS.readFile(path);
      } catch (e) {
        return;  // reported when the program asks for the track
      }
      if (typeof OfflineAudioContext == 'undefined') return;
      webAudio.decoded[path] = new OfflineAudioContext(2, 1, 44100).decodeAudioData(bytes.buffer);
    },
    warn: function(path, reason) {
      err('marrowick: cannot play the music "' + path + '": ' + reason + '; going on in silence');
    },
    // Starts a channel's sound from its base position: Web Audio if the sound decoded, else silence
    // that keeps time with the page's clock.
    start: function(channel) {
      var sound = webAudio.sounds[channel.sound];
      if (sound.buffer && webAudio.context && !webAudio.givenUp) {
        var source = webAudio.context.createBufferSource();
        source.buffer = sound.buffer;
        source.connect(webAudio.context.destination);
        channel.started = webAudio.context.currentTime;
        var offset = channel.base / 1000;
        if (offset < sound.buffer.duration) source.start(channel.started, offset);
        channel.source = source;
        channel.state = 'playing';
      } else {
        channel.started = performance.now() / 1000;
        channel.state = 'silent';
      }
    },
    halt: function(channel) {
      if (channel.source) {
        try { channel.source.stop(); } catch (e) {}
        channel.source.disconnect();
        channel.source = null;
      }
    },
    position: function(channel) {
      if (channel.state === 'playing') return channel.base + Math.max(0, webAudio.heard() - channel.started) * 1000;
      if (channel.state === 'silent') return channel.base + Math.max(0, performance.now() / 1000 - channel.started) * 1000;
      return channel.base;  // starting with the next frame, waiting for the decoder, or paused
    },
  },

  web_audio_open__deps: ['$webAudio'],
  web_audio_open: function() {
    try {
      webAudio.context = webAudio.prepared || new AudioContext();
      webAudio.prepared = null;
      webAudio.openedAt = performance.now();
      webAudio.resuming = false;
      webAudio.running = false;
      webAudio.givenUp = false;
      webAudio.stampFailures = 0;
      webAudio.stampSuccesses = 0;
      webAudio.stampTrusted = true;
      webAudio.clock = null;
      return 1;
    } catch (e) {
      webAudio.context = null;
      return 0;
    }
  },

  web_audio_load__deps: ['$webAudio'],
  web_audio_load: function(pathPointer) {
    var path = UTF8ToString(pathPointer);
    var sound = {path: path, buffer: null, failed: false, waiting: []};
    var id = webAudio.sounds.push(sound) - 1;
    var fail = function(reason) {
      sound.failed = true;
      webAudio.warn(path, reason);
      sound.waiting.forEach(function(channelId) { webAudio.start(webAudio.channels[channelId]); });
      sound.waiting = [];
    };
    var bytes;
    try {
      bytes = FS.readFile(path);
    } catch (e) {
      fail('cannot open the file');
      return id;
    }
    if (!webAudio.context) {
      fail('the browser gives no audio output');
      return id;
    }
    var decoding = webAudio.decoded[path] || webAudio.context.decodeAudioData(bytes.buffer);
    delete webAudio.decoded[path];
    decoding.then(function(buffer) {
      sound.buffer = buffer;
      sound.waiting.forEach(function(channelId) { webAudio.start(webAudio.channels[channelId]); });
      sound.waiting = [];
    }, function(error) {
      fail('cannot decode it (' + (error && error.message ? error.message : error) + ')');
    });
    return id;
  },

  web_audio_sound_failed__deps: ['$webAudio'],
  web_audio_sound_failed: function(soundId) {
    return webAudio.sounds[soundId].failed ? 1 : 0;
  },

  web_audio_play__deps: ['$webAudio'],
  web_audio_play: function(soundId, paused) {
    var sound = webAudio.sounds[soundId];
    var channel = {sound: soundId, base: 0, state: 'paused', started: 0, source: null};
    var id = webAudio.channels.push(channel) - 1;
    if (paused) return id;
    if (sound.buffer || sound.failed) {
      // The sound starts with the first frame (the next update), whose position is then 0.
      channel.state = 'starting';
    } else {
      channel.state = 'waiting';
      sound.waiting.push(id);
    }
    return id;
  },

  web_audio_update__deps: ['$webAudio'],
  web_audio_update: function() {
    var context = webAudio.context;
    if (context && context.state === 'suspended' && !webAudio.resuming) {
      webAudio.resuming = true;
      context.resume().then(function() { webAudio.resuming = false; }, function() { webAudio.resuming = false; });
    }
    webAudio.channels.forEach(function(channel) {
      if (channel && channel.state === 'starting') webAudio.start(channel);
    });
    webAudio.watch();
  },

  web_audio_position_ms__deps: ['$webAudio'],
  web_audio_position_ms: function(channelId) {
    return webAudio.position(webAudio.channels[channelId]);
  },

  web_audio_seek__deps: ['$webAudio'],
  web_audio_seek: function(channelId, ms) {
    var channel = webAudio.channels[channelId];
    var running = channel.state === 'playing' || channel.state === 'silent';
    webAudio.halt(channel);
    channel.base = ms;
    if (running) webAudio.start(channel);
  },

  web_audio_pause__deps: ['$webAudio'],
  web_audio_pause: function(channelId, paused) {
    var channel = webAudio.channels[channelId];
    if (paused && channel.state === 'starting') {
      channel.state = 'paused';
    } else if (paused && (channel.state === 'playing' || channel.state === 'silent')) {
      channel.base = webAudio.position(channel);
      webAudio.halt(channel);
      channel.state = 'paused';
    } else if (!paused && channel.state === 'paused') {
      var sound = webAudio.sounds[channel.sound];
      if (sound.buffer || sound.failed) {
        webAudio.start(channel);
      } else {
        channel.state = 'waiting';
        sound.waiting.push(channelId);
      }
    }
  },

  web_audio_stop__deps: ['$webAudio'],
  web_audio_stop: function(channelId) {
    var channel = webAudio.channels[channelId];
    if (!channel) return;
    webAudio.halt(channel);
    var sound = webAudio.sounds[channel.sound];
    if (sound) sound.waiting = sound.waiting.filter(function(id) { return id !== channelId; });
    webAudio.channels[channelId] = null;
  },

  web_audio_forget_sound__deps: ['$webAudio'],
  web_audio_forget_sound: function(soundId) {
    webAudio.sounds[soundId] = null;
  },

  web_audio_close__deps: ['$webAudio'],
  web_audio_close: function() {
    if (webAudio.context) webAudio.context.close();
    if (webAudio.late) webAudio.late.close().catch(function() {});
    webAudio.context = null;
    webAudio.late = null;
  },

  web_audio_rate__deps: ['$webAudio'],
  web_audio_rate: function() {
    return webAudio.context ? webAudio.context.sampleRate : 0;
  },

  web_audio_latency_ms__deps: ['$webAudio'],
  web_audio_latency_ms: function() {
    var context = webAudio.context;
    return context ? ((context.baseLatency || 0) + (context.outputLatency || 0)) * 1000 : 0;
  },

  web_audio_channel_silent__deps: ['$webAudio'],
  web_audio_channel_silent: function(channelId) {
    var channel = webAudio.channels[channelId];
    return channel && channel.state === 'silent' ? 1 : 0;
  },
});

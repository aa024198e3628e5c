// The browser half of the web audio layer (src/audio/web/audio.cpp): Web Audio does the decoding and
// the output. The clock is the context time being heard: from the engine's own stamp
// (getOutputTimestamp) where that stamp is sane, else from currentTime less the output latency and
// the block handed to the output; smoothed, as both move in blocks and jitter. The output's timing
// (outputLatency and the stamp) is read seldom, and never in Firefox: see timingReadable. A context that does
// not run soon after Play (no sound device, autoplay blocked), or whose time stops for as long while the
// show draws (its output stalled, the system suspended it), is given up, and the show goes on in
// silence on the page's clock, after one line and a note on the page; should it run later after all
// (the viewer taps again, the output comes up), the sound joins the show where the silent clock is. A
// track that takes as long to decode is not waited for either: the show goes on in silence, and its
// sound joins the show once decoded.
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
    // The latest reading of the output's timing: {outputLatency, baseLatency (s), stamp (a sane one, or
    // null), at (performance.now() ms), stale (the context's state changed since)}; null before the first.
    output: null,
    readSince: 0,      // context time (s) of the latest change of state: the output settles from there
    readable: true,    // the engine's output timing may be read (timingReadable)
    late: null,        // the context given up, watched in case it runs after all
    lateTime: 0,       // its currentTime when it was given up
    // How far (s) the context given up must have run before the sound joins the show: an output that
    // comes up may render a block and then stand for a second or more before its sound flows (Chromium
    // on PulseAudio); until then the silent clock goes on.
    rejoinAfter: 0.1,
    clock: null,       // the smoothed clock: {offset, now, heard, last, steps}; see smooth and heard
    decoded: {},       // by path: a promise of the decoded track
    sounds: [null],    // by id: {path, buffer, failed, waiting: [channel ids]}
    channels: [null],  // by id: {sound, base, state, started, source}
    // How long a context may take to run after it is made, in ms; as long, the show's frames in a row
    // over which a context that ran may stand still.
    startLimit: 3000,
    // How long (ms of frames in a row) a channel on a running context may wait for its track's decoder
    // (a busy phone takes a few seconds for the whole track).
    decodeLimit: 8000,
    // Frames further apart than this (ms: the page was hidden, or stalled as a whole) start those
    // counts afresh.
    frameGap: 1000,
    watchedAt: 0,      // performance.now() ms of the latest watch
    movedTime: 0,      // the running context's time when it was last seen to move (s)
    stoodMs: 0,        // ms of frames in a row since then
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
    // The output's latency (s), from a reading of it ({outputLatency, baseLatency}) and the step in
    // which currentTime moves (s): outputLatency, plus baseLatency (the block handed from the context
    // to the output). An engine that reports no baseLatency still hands its output whole blocks: the
    // step stands for it, unless its outputLatency is already two steps or more (Firefox's report,
    // fixed when its output opens, was seen to count that block in some runs and not in others: about
    // 45-49 ms against 22-29 ms for the same sound, heard some 44 ms after currentTime).
    // Where outputLatency is not read (null: in Firefox, and before the first reading) the output is
    // taken to hold unreadBlocks steps: Firefox on PulseAudio is heard 44-46 ms after currentTime,
    // which moves in steps of 18.7 ms (896 frames at 48 kHz).
    unreadBlocks: 2.4,
    latency: function(reading, step) {
      if (reading.outputLatency === null) return (reading.baseLatency || 0) + webAudio.unreadBlocks * step;
      var output = reading.outputLatency || 0;
      return output + (reading.baseLatency || (output < 2 * step ? step : 0));
    },
    // Whether the output's timing (outputLatency, getOutputTimestamp) may be read in the engine of the
    // given user agent string. Not in Firefox: a read can deadlock it on PulseAudio, for good (its
    // audio server thread waits for PulseAudio's client lock, which PulseAudio's thread holds while it
    // waits in a stream callback for the tab, whose audio graph waits on a lock). Read on every frame, the two
    // froze the show in 7 runs of 12; read once, half a second or 3 s after the output started, in 2
    // of 12 and 1 of 15; never read, in none of 12. Its stamp restates currentTime in any case, and its
    // latency report was seen to be off by a block. Pure, for the tests.
    timingReadable: function(userAgent) {
      return !/\bFirefox\//.test(userAgent || '');
    },
    // Whether to read the output's timing now (outputLatency, getOutputTimestamp), in an engine where
    // it may be read at all, given the latest reading (or null), the context's state and currentTime
    // (s), readSince (s) and performance time now (ms). Reading them costs the engine a round trip to
    // its output (and in Firefox can deadlock: timingReadable), so they are read once the output has
    // run for settle (s) after it starts or changes state (not while its stream is being opened), and
    // again every refresh (s) only while the engine's stamp is a measurement of its own (Chromium's,
    // which moves apart from currentTime as the output's clock drifts); a stamp that is not (WebKit's
    // runs ahead of the page's clock) is not read again until the state changes. Pure, for the tests.
    settle: 0.5,
    refresh: 2,
    readingDue: function(reading, state, currentTime, readSince, now) {
      if (state !== 'running' || currentTime < readSince + webAudio.settle) return false;
      if (!reading || reading.stale) return true;
      return reading.stamp !== null && now - reading.at >= webAudio.refresh * 1000;
    },
    // Reads the output's timing (webAudio.output), given the step in which currentTime moves (s). The
    // stamp is kept if it is sane when read, and then carried on with the page's clock.
    readOutput: function(context, step) {
      var now = performance.now();
      var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
      var reading = {outputLatency: context.outputLatency || 0, baseLatency: context.baseLatency || 0, stamp: null,
                     at: now, stale: false};
      if (webAudio.heardAt(stamp, now, context.currentTime, webAudio.latency(reading, step), webAudio.stampTolerance).sane) {
        reading.stamp = {contextTime: stamp.contextTime, performanceTime: stamp.performanceTime};
      }
      webAudio.output = reading;
    },
    // A change of the context's state (suspended, running again): the output may have been opened
    // anew, and a stamp carried on over the change would be wrong. The latest reading stands until
    // the output has settled again and is read afresh.
    stateChanged: function(context) {
      if (context !== webAudio.context) return;
      webAudio.readSince = context.currentTime;
      if (webAudio.output) {
        webAudio.output.stale = true;
        webAudio.output.stamp = null;
      }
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
    // Seconds of context time being heard now: the latest stamp carried on to now while it stays sane
    // (a stall of the output or a drift of its clock takes it away from currentTime, until the next
    // reading), else currentTime less the latency of the latest reading (or, with none, unreadBlocks).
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
      var step = webAudio.step(clock.steps);
      if (webAudio.readable && webAudio.readingDue(webAudio.output, context.state, currentTime, webAudio.readSince, now)) {
        webAudio.readOutput(context, step);
      }
      var output = webAudio.output || webAudio.unread(context);
      var reading = webAudio.heardAt(output.stamp, now, currentTime, webAudio.latency(output, step),
                                     webAudio.stampTolerance);
      return webAudio.smooth(clock, reading.heard, now);
    },
    // What stands for a reading before there is one: baseLatency, which no engine was seen to lock
    // anything for, and no outputLatency.
    unread: function(context) {
      return {outputLatency: null, baseLatency: context.baseLatency || 0, stamp: null};
    },
    // What to do about a context at performance time now (ms): 'running' once its time moves,
    // 'give up' when it has not by startLimit after it was made, else 'wait'. Pure, for the tests.
    verdict: function(state, currentTime, now, openedAt, startLimit) {
      if (state === 'running' && currentTime > 0) return 'running';
      return now - openedAt >= startLimit ? 'give up' : 'wait';
    },
    // Called every frame. A context that does not run in time, or that ran and stands, is given up;
    // only a channel that needs the context (playing, or waiting for the decoder) makes it give up. On
    // a context that runs, a channel that has waited for its track's decoder as long plays in silence
    // until the track is decoded.
    watch: function() {
      var now = performance.now();
      var drawn = now - webAudio.watchedAt < webAudio.frameGap ? now - webAudio.watchedAt : 0;
      webAudio.watchedAt = now;
      if (webAudio.late) {
        var late = webAudio.late;
        if (late.state === 'running' && late.currentTime > webAudio.lateTime + webAudio.rejoinAfter) webAudio.rejoin();
        return;
      }
      var context = webAudio.context;
      if (!context || webAudio.givenUp) return;
      var needed = webAudio.channels.some(function(c) {
        return c && (c.state === 'playing' || c.state === 'waiting' || c.state === 'starting');
      });
      if (webAudio.running) {
        webAudio.channels.forEach(function(channel) {
          if (!channel || channel.state !== 'waiting') return;
          channel.waited = drawn ? channel.waited + drawn : 0;
          if (channel.waited >= webAudio.decodeLimit) webAudio.undecodedSilence(channel);
        });
        if (context.currentTime !== webAudio.movedTime || !drawn) {
          webAudio.movedTime = context.currentTime;
          webAudio.stoodMs = 0;
        } else {
          webAudio.stoodMs += drawn;
        }
        if (webAudio.stoodMs >= webAudio.startLimit && needed) {
          webAudio.giveUp(context, 'its time stopped at ' + context.currentTime.toFixed(3) + ' s', true);
        }
        return;
      }
      var verdict = webAudio.verdict(context.state, context.currentTime, now, webAudio.openedAt, webAudio.startLimit);
      if (verdict === 'running') {
        webAudio.running = true;
        webAudio.movedTime = context.currentTime;
        webAudio.stoodMs = 0;
        return;
      }
      if (verdict !== 'give up' || !needed) return;
      webAudio.giveUp(context, context.state === 'running' ? 'its time does not move' : 'it stays ' + context.state, false);
    },
    // The context is given up, for the reason given: every channel on it plays on in silence from where
    // it is, and the context is watched in case it runs after all. stopped: it had run.
    giveUp: function(context, reason, stopped) {
      webAudio.givenUp = true;
      err('marrowick: the browser\'s sound output ' + (stopped ? 'stopped' : 'did not start') + ' (' + reason +
          '); going on in silence');
      if (Module['onSilent']) Module['onSilent'](stopped);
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
    // A channel whose track is still being decoded after decodeLimit: it plays in silence from its base,
    // and joins the output once the track is decoded (trackDecoded).
    undecodedSilence: function(channel) {
      var sound = webAudio.sounds[channel.sound];
      var id = webAudio.channels.indexOf(channel);
      sound.waiting = sound.waiting.filter(function(waiting) { return waiting !== id; });
      err('marrowick: the music "' + sound.path + '" is still being decoded; going on in silence until it is');
      webAudio.start(channel);
    },
    // A track is decoded: each channel that waited for it starts, and each that plays it in silence
    // while an output runs joins the output from the silent clock's time.
    trackDecoded: function(sound, buffer) {
      sound.buffer = buffer;
      sound.waiting.forEach(function(channelId) { webAudio.start(webAudio.channels[channelId]); });
      sound.waiting = [];
      if (!webAudio.context || webAudio.givenUp) return;
      webAudio.channels.forEach(function(channel) {
        if (!channel || channel.state !== 'silent' || webAudio.sounds[channel.sound] !== sound) return;
        channel.base = webAudio.position(channel);
        webAudio.start(channel);
      });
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
      webAudio.movedTime = webAudio.context.currentTime;
      webAudio.stoodMs = 0;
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
      webAudio.output = null;
      webAudio.readSince = 0;
      webAudio.readable = webAudio.timingReadable(typeof navigator == 'undefined' ? '' : navigator.userAgent);
      webAudio.clock = null;
      webAudio.movedTime = 0;
      webAudio.stoodMs = 0;
      var context = webAudio.context;
      context.addEventListener('statechange', function() { webAudio.stateChanged(context); });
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
      webAudio.trackDecoded(sound, buffer);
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
    var channel = {sound: soundId, base: 0, state: 'paused', started: 0, source: null, waited: 0};
    var id = webAudio.channels.push(channel) - 1;
    if (paused) return id;
    if (sound.buffer || sound.failed) {
      // The sound starts with the first frame (the next update), whose position is then 0.
      channel.state = 'starting';
    } else {
      channel.state = 'waiting';
      channel.waited = 0;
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
        channel.waited = 0;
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
    // From the latest reading (reading the output's timing here could deadlock Firefox: timingReadable).
    var context = webAudio.context;
    if (!context) return 0;
    var step = webAudio.clock ? webAudio.step(webAudio.clock.steps) : 0;
    return webAudio.latency(webAudio.output || webAudio.unread(context), step) * 1000;
  },

  web_audio_channel_silent__deps: ['$webAudio'],
  web_audio_channel_silent: function(channelId) {
    var channel = webAudio.channels[channelId];
    return channel && channel.state === 'silent' ? 1 : 0;
  },
});

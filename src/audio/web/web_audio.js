// The browser half of the web audio layer (src/audio/web/audio.cpp): Web Audio does the decoding and
// the output; the clock is what is being heard, from AudioContext.getOutputTimestamp().
mergeInto(LibraryManager.library, {
  // The page may have a track decoded while the viewer is still on the title card.
  $webAudio__postset: 'Module["predecodeAudio"] = function(path) { webAudio.predecode(path); };',
  $webAudio: {
    context: null,
    decoded: {},       // by path: a promise of the decoded track
    sounds: [null],    // by id: {path, buffer, failed, waiting: [channel ids]}
    channels: [null],  // by id: {sound, base, state, started, source}
    // Seconds of context time being heard now.
    heard: function() {
      var context = webAudio.context;
      var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
      if (stamp && stamp.performanceTime > 0) {
        return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
      }
      // No stamp yet: what has been rendered, less what the output still holds.
      return Math.max(0, context.currentTime - (context.outputLatency || context.baseLatency || 0));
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
      if (sound.buffer && webAudio.context) {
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
      return channel.base;  // waiting for the decoder, or paused
    },
  },

  web_audio_open__deps: ['$webAudio'],
  web_audio_open: function() {
    try {
      webAudio.context = new AudioContext();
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
      webAudio.start(channel);
    } else {
      channel.state = 'waiting';
      sound.waiting.push(id);
    }
    return id;
  },

  web_audio_update__deps: ['$webAudio'],
  web_audio_update: function() {
    if (webAudio.context && webAudio.context.state === 'suspended') webAudio.context.resume();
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
    if (paused && (channel.state === 'playing' || channel.state === 'silent')) {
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
    webAudio.context = null;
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

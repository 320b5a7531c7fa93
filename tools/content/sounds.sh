#!/usr/bin/env bash
# Makes the game's sound effects in data/sound/ with sox (mono, 22050 Hz, Ogg Vorbis at
# the lowest quality, to keep them small). Voices are a sawtooth "throat" with a pitch
# glide, shaped by boosts at the vowel's formant frequencies; the rest are noise bursts
# and simple tones. -R keeps the noise repeatable, so a re-run gives the same sounds.
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT=data/sound
mkdir -p "$OUT"

make() {  # make NAME SOX-ARGS...   (writes $OUT/NAME.ogg)
  local name=$1; shift
  sox -R -n -r 22050 -c 1 -C -1 "$OUT/$name.ogg" "$@"
}

# Formant filters of a few vowels: equalizer boosts on frequency, width in Hz, gain.
VOWEL_A="equalizer 800 200h 18 equalizer 1200 250h 14 equalizer 2500 400h 8"
VOWEL_E="equalizer 500 150h 18 equalizer 1900 300h 14 equalizer 2600 400h 8"
VOWEL_O="equalizer 450 150h 18 equalizer 800 200h 14 equalizer 2600 400h 4"

# Speech bursts: what a fighter blurts out when it speaks.
# "Ha!": short, falling, breathy.
make say_ha  synth 0.26 sawtooth 230:150 gain -3 synth 0.26 pinknoise mix \
  gain -34 $VOWEL_A lowpass 3500 fade q 0.02 0.26 0.12 norm -3
# "Hej!": rising call.
make say_hey synth 0.34 sawtooth 170:250 \
  gain -34 $VOWEL_E lowpass 3500 fade q 0.03 0.34 0.12 norm -3
# "Waaah": a long shout with a wobble in the pitch.
make say_shout synth 0.62 sawtooth 190:260 \
  gain -34 bend 0.3,300,0.2 $VOWEL_A lowpass 4000 tremolo 5 30 fade q 0.04 0.62 0.25 norm -3
# "Bla-bla-bla": quick syllables on an "o".
make say_mumble synth 0.5 sawtooth 160:140 \
  gain -34 $VOWEL_O lowpass 3000 tremolo 9 90 fade q 0.02 0.5 0.1 norm -4

# A fighter is hit: a low thump under a short noise crack.
make hit synth 0.22 sine 90:45 synth 0.22 brownnoise mix \
  gain -6 lowpass 2500 fade q 0.003 0.22 0.18 norm -2
# A fighter defends: a bright ringing block.
make defend synth 0.3 sine 880 synth 0.3 sine mix 1330 \
  synth 0.3 whitenoise mix \
  gain -6 highpass 500 fade q 0.002 0.3 0.27 norm -4
# A fighter jumps: a quick upward sweep.
make jump synth 0.16 triangle 300:720 fade q 0.01 0.16 0.06 norm -6
# A fighter draws breath: rising filtered air.
make breath synth 0.45 pinknoise \
  bandpass 1200 800h fade t 0.3 0.45 0.12 norm -8

# Menu cursor moved, and item chosen.
make menu_move synth 0.05 square 880 gain -6 lowpass 4000 fade q 0.003 0.05 0.02 norm -10
make menu_select synth 0.07 square 660 gain -6 lowpass 4000 norm -10 : \
  synth 0.12 square 990 gain -6 lowpass 4000 fade q 0.003 0 0.05 norm -10

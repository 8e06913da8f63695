// The device's numbers for the script's sound levels, in hundredths of a
// decibel.
#pragma once

// A sound volume (0..100) under the master volume (0..100): x = master x
// volume / 10000; -10000 below 0.01, else 5000 log10 x truncated toward zero.
int VolumeAttenuation(int masterVolume, int volume);
// A pan of -100..100: tanh(pan / 150) x 10000, to the nearest integer.
int PanValue(int pan);
// The cone outside volume: as the volume without the floor at 0.01 (-10000
// only at 0), then clamped at the device's -10000.
int ConeOutsideAttenuation(int masterVolume, int volume);

#pragma once

// Sixteen synth voices with their MIDI handling. Renders nothing yet.
class VoiceBank
{
public:
    VoiceBank() = default;
};

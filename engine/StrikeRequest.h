#pragma once

// A storm strike asked for by the message thread and taken by the audio
// thread. Carries nothing until the world layers are built.
struct StrikeRequest
{
};

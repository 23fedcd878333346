#pragma once

#include "sequencer/FreeLoopFit.h"
#include "sequencer/HeldNoteMatrix.h"
#include "sequencer/LayerReplayCursor.h"
#include "sequencer/LayerSlot.h"
#include "sequencer/LoopLayer.h"
#include "sequencer/LoopTempo.h"
#include "sequencer/MidiEventStore.h"
#include "sequencer/NoteLedger.h"
#include "sequencer/RecorderCommand.h"
#include "sequencer/SingleProducerRing.h"
#include "sequencer/SlotAudioMixer.h"
#include "sequencer/StagedFile.h"
#include "sequencer/TailFoldState.h"
#include "sequencer/TailFolder.h"
#include "sequencer/TakeKeeper.h"
#include "sequencer/TakePlayer.h"
#include "sequencer/TakeWavFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The loop and take recorder: four loop slots that play in time with a loop
// transport, the layer being captured, and the performance take.
//
// Three threads meet here. The message thread allocates and frees every
// layer, posts commands and does all file work. The audio thread owns the
// slot pointers, the transport and the capture state; it never allocates or
// frees a layer, it only swaps pointers and hands the layers it no longer
// needs back through the retire ring. The writer thread only writes the take
// file in the background and reads ahead for take playback.
//
// A layer lives in ownedLayers from the moment it is made until the message
// thread frees it, which happens only after the audio thread handed it back:
// a layer that a slot, the capture, a tail or a waiting command can still
// reach is never freed.
//
// The audio thread's block is a list of steps, each of them a unit of its
// own that costs what the block plays: the posted commands
// (RecorderCommandDrain); the block's MIDI into the capture, in the order it
// plays and with the notes it leaves sounding (LayerEventOrder, NoteLedger,
// HeldNoteMatrix); each slot's MIDI from a cursor into that order
// (LayerReplayCursor) written in time order (TimeOrderedMidiWriter); the
// tails' folds (TailFolder) and the sample loop, which captures the tail
// (TailFoldState) and the loop, fits a free loop when it ends (FreeLoopFit)
// and plays the slots' audio (SlotAudioMixer); then take playback
// (TakePlayer) and the take's block. The message thread's loop edits build
// their layers with LoopLayerEdit.
class LoopRecorder
{
public:
    static constexpr int numSlots = 4;
    static constexpr int ringSize = 64;

    // The audio of every owned layer and of a new one, at two float channels
    // (8 bytes) per sample of capacity, stays within 192 MiB (about 524 s of
    // stereo audio at 48 kHz). Tails and MIDI are not counted.
    static constexpr int64_t loopMemoryBudget = 201326592;
    static constexpr int bytesPerLoopSample = 8;

    // Status texts of the loop panel's status line.
    static constexpr const char* queueFullText = "Please wait for audio to resume.";
    static constexpr const char* loopMemoryFullText = "Loop memory is full. Save a session, then use NEW or shorter loops.";
    static constexpr const char* freeLoopMemoryFullText = "Loop memory is full. Save a session, then use NEW.";
    static constexpr const char* freeLoopNoTempoText = "That free loop was not kept: a loop needs 0.6 to 96 seconds to find its tempo.";
    static constexpr const char* freeLoopUnderABarText = "That free loop was not kept: it holds less than one bar at the session tempo.";

    // Why the audio thread dropped a free loop at its end (refusedFreeLoop).
    enum FreeLoopRefusal : int32_t
    {
        freeLoopKept = FreeLoopFit::kept,
        freeLoopNoTempo = FreeLoopFit::noTempo,
        freeLoopUnderABar = FreeLoopFit::underABar
    };

    static constexpr const char* captureBusyText = "Finish or cancel the current capture first.";
    static constexpr const char* noLoopMemoryText = "Not enough memory for this loop. Try fewer bars.";
    static constexpr const char* noFreeLoopMemoryText = "Not enough memory for a free loop.";
    static constexpr const char* noResizeMemoryText = "Not enough memory to resize this loop.";
    static constexpr const char* captureArmedText = "Capture armed for the next bar.";
    static constexpr const char* freeLoopArmedText = "Play when ready - recording starts on your first note.";
    static constexpr const char* noteEditedText = "MIDI note edited. AUDIO keeps the original recording; UNDO restores the notes.";

    // Takes: the writer's queue absorbs disk stalls of about 5.5 s at 48 kHz;
    // take playback reads this far ahead on the writer thread.
    static constexpr int takeQueueSamples = 262144;
    static constexpr int takeStreamBufferBytes = 32768;
    static constexpr int playerReadAheadSamples = 32768;

    static constexpr const char* recordingsFolderText = "Could not create the Recordings folder.";
    static constexpr const char* noRecordingText = "Could not create recording.";
    static constexpr const char* noWavWriterText = "Could not create WAV writer.";
    static constexpr const char* noWavRateText = "no WAV file holds audio at its sample rate";
    static constexpr const char* recordingTakeText = "Recording performance to WAV.";
    static constexpr const char* midiNotWrittenText = "Audio saved, but MIDI file could not be written.";
    static constexpr const char* midiLimitText = "Audio saved; MIDI event limit reached.";
    static constexpr const char* droppedAudioText = "Saved, but recording dropped audio. Try fewer live effects.";
    static constexpr const char* stopRecordingFirstText = "Stop recording before playback.";
    // After the name of a file the take player cannot play.
    static constexpr const char* notATakeText = " is not a readable take.";
    static constexpr const char* noAudioInFileText = " holds no audio to play.";
    static constexpr const char* incompleteRecordingText = "Could not write the whole recording. Check the free disk space.";
    static constexpr const char* recordingCutShortText = "Could not write the whole recording";
    static constexpr const char* noRecordingWrittenText = "Could not write the recording";
    static constexpr const char* emptyTakeText = "The take ended before any sound reached it, so no file was kept.";

    // What a take, a loop or playback is refused with while no audio runs.
    static constexpr const char* noAudioText = "No audio device is running. Choose one under Options > Audio/MIDI Settings.";

    // A take's life: idle, recording, stop asked for by the message thread,
    // stopped by the audio thread (the file still open until housekeeping
    // closes it), idle again.
    enum TakeState : int32_t
    {
        takeIdle = 0,
        takeRecording = 1,
        takeStopped = 2,
        takeStopRequested = 3
    };

    // Message thread, inside the processor's constructor: every field at its
    // initial value, then the writer thread starts.
    LoopRecorder();

    // Stops the take player, closes the take file, stops the writer thread
    // (waiting at most 5 s), then frees the player's source, the take MIDI
    // and every owned layer.
    ~LoopRecorder();

    //==========================================================================
    // Message thread.

    // Hands a command to the audio thread, which carries it out at the start
    // of its next block; a layer it carries has its MIDI put in the order it
    // plays first (the layer is complete by now: nothing changes it once it
    // is handed over). False, with "Please wait for audio to resume." as the
    // status, when the ring is full (only while the audio does not run,
    // since every block drains it); the caller then undoes its preparations.
    bool postCommand (const RecorderCommand& command);

    // Frees the layers the audio thread handed back, rebuilds the peaks of
    // the slots' layers the audio thread marked stale, turns a free loop the
    // audio thread dropped into the status text, then finishes a take the
    // audio thread stopped. Every operation that makes a layer or starts a
    // take runs it first; the loop panel's timer runs it too.
    void performHousekeeping();

    // Whether loops would be lost with the recorder: a slot holds a layer,
    // and the slots have changed since they were last saved as a session or
    // loaded from one.
    bool holdsUnsavedLoops() const noexcept;

    // Bytes the owned layers' audio takes (undo copies and layers waiting to
    // be freed included).
    int64_t ownedLoopBytes() const noexcept;

    // Whether a new layer of that many samples of capacity keeps the budget.
    bool loopMemoryAllows (int64_t numSamples) const noexcept;

    // Every path that makes a layer goes through one of these two, so that
    // the budget holds whatever made it (arming, trimming, a MIDI edit, a
    // take turned into a loop, a session).
    //
    // createOwnedLayer: a new layer at the recorder's rate with a cleared
    // two-channel buffer of numSamples, owned from now on. Null, with
    // memoryFullText as the status, when the budget does not allow it; null,
    // with noMemoryText, when the memory cannot be had.
    LoopLayer* createOwnedLayer (int64_t numSamples, const juce::String& memoryFullText, const juce::String& noMemoryText);

    // adoptLayer: takes a layer that was built elsewhere into the owner
    // list. Null, the layer freed and memoryFullText as the status, when its
    // audio would break the budget.
    LoopLayer* adoptLayer (std::unique_ptr<LoopLayer> layer, const juce::String& memoryFullText);

    // Frees an owned layer that no command carried (its post failed).
    void discardLayer (LoopLayer* layer);

    // Writes the layer's used length as a stereo 24-bit WAV file at the
    // layer's rate, without metadata (a mono layer on both channels), through
    // a temporary beside the file that then replaces it: a failed write
    // leaves what the file held, and the outcome says why.
    static WriteOutcome writeLayerToWav (const juce::File& file, const LoopLayer& layer);

    // The loop operations: each runs housekeeping first, refuses while a
    // capture is armed or running, builds a complete new layer here (where
    // memory may be taken) within the loop memory budget, and hands it to
    // the audio thread in one command. The status text says what happened;
    // on every failure the new layer is freed again.
    //
    // Arms a bar-length capture (or a pattern render of sequenceSteps
    // sixteenths) into the slot: bars 1..8, steps 0..32, the session tempo
    // when one is set, else bpm limited to 20..400.
    bool armCapture (int slot, int source, int bars, double bpm, int sequenceSlot, int sequenceSteps,
                     bool waitNextBar, bool startOnFirstNote);

    // Arms a free loop of at most 2..120 seconds that starts on the first
    // note or sound; its length and tempo are found when it ends.
    bool armFreeLoop (int slot, int source, double seconds);

    // The slot's loop from start fraction a to end fraction b of its length
    // (an end past the loop adds silence, at most 120 s; at least 0.05 s),
    // with its MIDI, bars and tempo fitted to the new length. False without
    // a message when nothing would change or the result is under 2048
    // samples.
    bool trimLoop (int slot, double a, double b);

    // Gives the note whose note-on (and note-off, -1 when it has none) are
    // at those indices of the slot's MIDI a new pitch (below 0 deletes it)
    // and moves both by shift samples; a note that had no note-off gets one
    // at its next event of the same note, else at the loop's last sample.
    // The slot then plays from its MIDI; the audio stays as recorded.
    bool editMidiNote (int slot, int noteOn, int noteOff, int pitch, int64_t shift);

    // Puts a prepared layer into the slot in place of its current and undo
    // layers; its tempo becomes the session tempo.
    bool replaceLayer (int slot, std::unique_ptr<LoopLayer> layer);

    // A session's layer handed over as replaceLayer does, but without its
    // checks: a session is loaded right after the clear of every slot was
    // posted, while the capture that clear cancels may still be armed and
    // the layers it retires are still owned (the session's own loops were
    // held against the budget when they were read). The layer is freed when
    // the post fails.
    bool handOverLayer (int slot, std::unique_ptr<LoopLayer> layer);

    // Takes. The take's WAV file is written to "<name> (recording).wav"
    // beside the file and moved into place when the take is finished, so
    // that a take cut short (a crash, a full disk) is never mistaken for a
    // finished one and a finished one never replaces a file half-way. While
    // it records, its header and its MIDI so far are kept up to date once a
    // second (TakeKeeper), and the file is locked, so that a start elsewhere
    // does not take it for one a dead program left (TakeRecovery). A disk
    // that fills up ends the file where it is full, with a header that says
    // so.
    //
    // The file for a new take: the first name not yet taken of baseName
    // (made a legal file name) with ".wav" in "Recordings" in the product
    // folder, which is made when missing. An invalid File, with "Could not
    // create the Recordings folder." as the status, when there is no product
    // folder (no documents folder) or the folder cannot be made.
    juce::File makeTakeFile (const juce::File& productFolder, const juce::String& baseName);

    // Starts a take of numChannels (the processor's outputs) at the device
    // rate, its MIDI timed at bpm: the player stops, the WAV file opens with
    // the threaded writer on the writer thread, and the audio thread attaches
    // it at its next block. False, with the status text saying why, when the
    // file or the writer cannot be made or the command cannot be posted, or
    // while no audio runs (no block would ever reach the take); false and
    // nothing changed while a take is recorded or being finished. A take
    // that ends before its first block keeps no file.
    bool startTakeRecording (const juce::File& file, int numChannels, double bpm);

    // Asks the audio thread to stop the take (it closes the take's hanging
    // notes and lets go of the writer); housekeeping then finishes it. True
    // when a stop is posted or already under way, false with no take.
    bool stopTake();

    // Plays a take file (or another sound file) through the take player in
    // place of the instrument's sound; the loop transport stops. The same
    // file again goes on from where it stands, or from the start once it has
    // played to its end. Refused with "Stop recording before playback."
    // while a take runs; false, with the status naming the file, for a file
    // no reader takes, whose rate is outside 8 to 384 kHz or that holds no
    // audio; refused with the no-audio text while no audio runs. Its length
    // is the audio the file holds, whatever its header claims.
    bool playTakeFile (const juce::File& file, bool start);

    // Stops the take player: the audio thread's next block fades the take
    // out, and the call returns once it has (after at most a second when no
    // audio runs).
    void stopTakePlayer();

    // Seconds the take player stands at in the last take; 0 for another file.
    double takePlaybackSeconds() const;

    //==========================================================================
    // Audio thread, in the render path's order.

    // Carries out every waiting command; beatPosition is the sequencer's
    // beat while it plays, else 0. Then publishes the whole beats left until
    // an armed bar-line capture starts.
    void processCommands (double beatPosition) noexcept;
    void clearHeldNotes() noexcept;

    // Takes the block's MIDI into the layer being captured (when its source
    // records that kind) and into a running take, and keeps the matrix of
    // held synth notes. synthFlag is 1 for the synth's MIDI, 0 for the drum
    // hits as channel-10 note-ons; drum note-ons get their note-off 80 ms
    // later. The first note-on starts a capture that waits for one.
    void captureMidi (const juce::MidiBuffer& midi, int synthFlag, int numSamples) noexcept;

    // The slot's MIDI events that fall into this block of the loop transport,
    // wrapping at the loop end, into out (which is cleared first, and should
    // have LayerReplayCursor::bufferBytes reserved), in time order, by the
    // slot's replay cursor; at most
    // LayerReplayCursor::eventsPerBlock of them, the rest coming first in the
    // next block. Nothing while the transport stands, for an empty, muted or
    // capturing slot, or for a slot that plays its audio unless
    // evenWhenNotMidi (the take wants its notes). chase first sounds the
    // notes held at the block start.
    void replayLayerMidi (int slot, juce::MidiBuffer& out, int numSamples, bool evenWhenNotMidi, bool chase) noexcept;

    // While a take runs: the buffer's events into the take's MIDI, the
    // slot's own notes on channel slot + 2 (drums stay on channel 10).
    void copyLayerMidiToTake (const juce::MidiBuffer& buffer, int slot) noexcept;

    // The folds' share of the block, then the sample loop: tail capture,
    // capture (starting on the first sound when it waits for one, completing
    // when full or finished), the audio layers added into mainOut, and the
    // transport's advance. mainOut holds the live instrument; recordBus the
    // parts the capture's source names.
    void processAudio (juce::AudioBuffer<float>& mainOut, juce::AudioBuffer<float>& recordBus) noexcept;

    // A note-on for every held synth note, at position.
    void captureHeldNotes (MidiEventStore& store, int64_t position) noexcept;

    // The tail window closes and folding starts. capped: the window was cut
    // short (a new phrase, a new capture), and the fade is at most 0.3 s.
    void beginTailFold (bool capped) noexcept;

    // Folds up to maxSamples more of the tail into the loop start, the last
    // part fading out with a raised cosine. The end of the fold ends the
    // tail. A loop whose fold is in progress plays as it will sound once the
    // fold is in.
    void foldTail (int64_t maxSamples) noexcept;

    // Drops the capture in progress: the freeze flags as they were when it
    // was armed, the layer handed back.
    void cancelCapture() noexcept;

    // Hands a layer the audio thread no longer references back to the
    // message thread. Null does nothing; a full ring keeps the layer owned
    // until the recorder goes (it is never freed twice).
    void retireLayer (LoopLayer* layer) noexcept;

    // End of the block, once its output is final: take playback (while it
    // plays or fades out) replaces the output, then a running take gets the
    // block (its peaks into the take
    // overview, the samples to the writer's queue, or the dropped-audio flag
    // when the queue has no room for the whole block).
    void processTakeBlock (juce::AudioBuffer<float>& output, int numSamples) noexcept;

    // The tail fold back at its initial state. A layer left with a partly
    // folded (or not yet folded) tail keeps its audio; its peaks are rebuilt
    // by the message thread.
    void resetTailFold() noexcept;

    // The render path's prepare step: the commands still waiting carried out
    // as a block would, the transport rescaled to the new rate, the capture
    // and the tail dropped (folds that had to give way to a newer tail are
    // finished), a running take stopped where it stands (its state 2, for
    // the message thread to finish), the take player prepared. The audio
    // runs from here on.
    void prepare (double newSampleRate, int blockSize);

    // The render path's release step where the audio stops with the device
    // (a standalone program): no block runs until the next prepare, so
    // nothing may wait for one. The commands still waiting are carried out
    // as a block would; then the capture is dropped, a running take stopped
    // where it stands (state 2, finished by the next housekeeping), the loop
    // transport and take playback stop, and the audio counts as not running.
    // Runs when the audio thread does not.
    void release() noexcept;

    //==========================================================================
    LayerSlot slots[numSlots];
    std::atomic<bool> transportRunning { false };
    std::atomic<bool> freezeDrums { false }, freezeSynth { false }, freezeWorld { false };
    std::atomic<int32_t> captureSlot { -1 };        // set by the message thread when arming, reset by the audio thread
    std::atomic<int32_t> changeCount { 0 };
    std::atomic<float> captureProgress { 0.0f };
    std::atomic<int32_t> countInBeats { 0 };
    std::atomic<bool> freeCaptureArmed { false };
    std::atomic<double> sessionBpm { 120.0 };
    std::atomic<double> sampleRate { 48000.0 };     // the device rate, from the prepare step
    std::atomic<bool> tempoSet { false };
    std::atomic<bool> includeEnvironment { false }; // the loop panel's choice, read by the audio thread
    // Whether blocks run: false in a standalone program while no audio device
    // runs (before its first prepare and after a release). Takes, loops and
    // playback then refuse to start rather than wait for ever. A plug-in's
    // host decides when it processes, so there it stays true.
    std::atomic<bool> audioRunning { true };
    std::atomic<int32_t> takeState { takeIdle };    // a TakeState
    std::atomic<bool> takeDroppedAudio { false };
    juce::String statusText;                        // message thread only
    juce::File lastTakeFile;                        // message thread only
    // changeCount when the slots were last saved as a session, or the one
    // they reach once a session being loaded is in them (-1 before either).
    // Message thread only.
    int32_t sessionChangeCount = -1;
    std::atomic<LoopLayer*> publishedCapture { nullptr };
    std::atomic<int64_t> takeSamples { 0 };
    std::atomic<int64_t> takeWrittenSamples { 0 };  // of takeSamples, those the writer's queue took
    std::atomic<double> transportBeats { 0.0 };
    std::atomic<int32_t> seekCount { 0 };
    std::atomic<float> takeOverview[512] {};
    std::atomic<int32_t> takeOverviewIndex { 0 };
    std::atomic<int32_t> refusedFreeLoop { freeLoopKept };  // a FreeLoopRefusal, for the status text

    SingleProducerRing<RecorderCommand, ringSize> commandQueue;    // message thread to audio thread
    SingleProducerRing<LoopLayer*, ringSize> retireQueue;          // audio thread to message thread
    std::vector<std::unique_ptr<LoopLayer>> ownedLayers;           // message thread only

    // Audio thread only.
    LoopLayer* captureLayer = nullptr;
    bool finishRequested = false;
    TailFoldState tailFold;
    TailFolder waitingFolds;                    // earlier tails still folding
    LayerReplayCursor replayCursors[numSlots];
    NoteLedger captureNotes, takeNotes;         // what the capture's and the take's MIDI leave sounding
    bool savedFreezeDrums = false, savedFreezeSynth = false, savedFreezeWorld = false;
    int32_t captureSlotAudio = 0;
    int32_t capturedCount = 0;
    int32_t completedSlot = -1;
    int32_t armCount = 0;
    int64_t transportPosition = 0;
    int64_t captureStart = 0;
    bool captureHeldNotesWritten = false, takeHeldNotesWritten = false;
    HeldNoteMatrix heldNotes;                   // the synth notes the live MIDI holds
    float takePeak = 0.0f;
    int32_t takePeakCount = 0;

    juce::TimeSliceThread writerThread { "Meridane recording writer" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> takeWriter;   // message thread
    juce::AudioFormatWriter::ThreadedWriter* activeTakeWriter = nullptr;   // the audio thread's copy
    juce::File takeFile, playerFile;
    std::unique_ptr<TakeWavFile> takeWav;                                 // the take's WAV until it is finished
    std::unique_ptr<MidiEventStore> takeMidi;
    std::unique_ptr<TakeKeeper> takeKeeper;                               // goes before the writer it keeps
    double takeSampleRate = 48000.0, takeBpm = 120.0;
    int takeNumChannels = 2;                                              // set before cmdStartTake carries the writer
    std::unique_ptr<juce::AudioFormatReaderSource> takeReaderSource;
    TakePlayer takePlayer;

    bool isWriterRunning() const { return writerThread.isThreadRunning(); }

private:
    friend class RecorderCommandDrain;

    void finishTake();
    bool readyForLoopOperation();
    bool refusedWithoutAudio();
    void dropCaptureAndTake() noexcept;
    bool postLayer (RecorderCommandType type, int slot, LoopLayer* layer);
    bool armLayer (LoopLayer* layer, int slot, bool freeLoop);
    void armCaptureOf (LoopLayer* layer, int slot, double beatPosition) noexcept;
    void clearAllLayers() noexcept;
    void putIntoSlot (LayerSlot& slot, LoopLayer* layer, bool keepUndo) noexcept;
    bool captureArmedInto (int slot) const noexcept;
    bool otherSlotsHoldLayers (int slot) const noexcept;
    void captureSample (LoopLayer& layer, float left, float right) noexcept;
    bool fitFreeLoop (LoopLayer& layer, double fs) noexcept;
    void completeCapture() noexcept;
    unsigned silentSlots() const noexcept;
    void addToCapture (LayerEventOrder::Stream stream, int64_t position, const uint8_t* bytes, int numBytes, uint8_t notDrum) noexcept;
    void captureHeldNotesIntoCapture() noexcept;
    void captureHeldNotesIntoTake (int64_t position) noexcept;
    void closeCaptureNotes (LoopLayer& layer, int64_t end) noexcept;

    // Audio thread: the block's rate and tempo, and the slots' playback.
    double blockRate = 48000.0, blockBpm = 120.0;
    SlotAudioMixer slotMixer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRecorder)
};

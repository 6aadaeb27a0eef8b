#pragma once
// The capability codes a move consumer answers (QueryCapability): what the walk
// over a toolpath's moves and the machine-file output may hand it. Codes are
// stored nowhere but are the consumers' contract, so they stay as they are.
namespace mcCapability {
inline constexpr int ToolChange = 0;        // the machine can change tools within a file
inline constexpr int Arcs = 1;              // takes arcs whole (otherwise as their chords)
inline constexpr int Reserved2 = 2;         // never answered true
inline constexpr int PrintDirect = 3;       // output goes to a printer device
inline constexpr int RotaryAxis = 4;        // has a rotary axis: takes rotary toolpaths
inline constexpr int WrapX = 5;             // X is the wrapped axis
inline constexpr int WrapY = 6;             // Y is the wrapped axis
inline constexpr int RotaryAIndex = 7;      // can index the rotary axis between cuts
inline constexpr int DirectOutput = 8;      // sends the output to a program directly
inline constexpr int RapidToStartZ = 9;     // a plunge from above the start height comes as a rapid then a plunge
inline constexpr int TapeSplitting = 10;    // splits long programs; kept in the cursor for the consumer
inline constexpr int RunExeAfter = 11;      // runs a program after writing the file
inline constexpr int Count = 12;            // codes 0 to 11; any other is never true
}  // namespace mcCapability

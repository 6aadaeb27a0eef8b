#pragma once
// A point of the move stream: X, Y, Z and the rotary angle A in degrees, as the
// stream stores them (four floats).
struct mcMovePoint {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float A = 0.0f;
};

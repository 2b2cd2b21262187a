// Particle tests: empty tables and a fixed seed for every case, the log and
// the action errors captured, and on the drawing side the recording device with
// the shape textures made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/ValueTestUtil.h"
#include "Files/Base/Console.h"
#include "Files/Base/Game_State.h"
#include "Files/Base/Random.h"
#include "Files/Graphics/Graphics_BuiltinImages.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Graphics/GraphicsFixture.h"

namespace particles {

inline std::string& LogText() {
    static std::string text;
    return text;
}
inline void LogSink(const char* text, size_t length) { LogText().append(text, length); }

// How often `needle` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

class ParticleTest : public testing::Test {
protected:
    void SetUp() override {
        Particle_Init();
        Random_SetSeed(12345);
        LogText().clear();
        Console_SetDebuggerSink(LogSink);
        ResetErrors();
        g_FrameTiming = FrameTiming();
        room_.m_speed = 30;
        room_.m_width = 640;
        room_.m_height = 480;
        Run_Room = &room_;
    }
    void TearDown() override {
        Run_Room = nullptr;
        Console_SetDebuggerSink(nullptr);
        Particle_Free();
        ResetErrors();
    }
    CParticleSystem& System(int32_t id) { return *Particle_SystemGet(id); }
    CParticle& At(int32_t system, size_t i) { return System(system).particles[i]; }
    // A system holding one particle of a new type set up by `shape`.
    template <typename Shape>
    int32_t OneParticle(Shape shape, int32_t* typeOut = nullptr) {
        const int32_t t = Particle_TypeCreate();
        shape(t);
        const int32_t s = Particle_SystemCreate();
        Particle_ParticlesCreate(s, 0, 0, t, 1);
        if (typeOut) *typeOut = t;
        return s;
    }

    CRoom room_;
};

// The same on the recording device with the 14 shape textures.
class ParticleDrawTest : public gfx::DeviceTest {
protected:
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        size_t bytes = 0;
        const BuiltinImageTable* table = Graphics_BuiltinImageTable(&bytes);
        GR_Texture_SetBuiltinTable(table, bytes);
        Particle_Init();
        Particle_CreateTextures();
        Random_SetSeed(777);
        ClearRecords();
    }
    void TearDown() override {
        Particle_Free();
        gfx::DeviceTest::TearDown();
    }
    // Every vertex drawn, in order.
    std::vector<VertexTexColour> Vertices() {
        GraphicsFlush();
        std::vector<VertexTexColour> out;
        for (const auto& d : dev->draws)
            for (size_t at = 0; at + sizeof(VertexTexColour) <= d.bytes.size(); at += sizeof(VertexTexColour)) {
                VertexTexColour v;
                std::memcpy(&v, d.bytes.data() + at, sizeof v);
                out.push_back(v);
            }
        return out;
    }
    // A system with one shape particle of a new type at (x, y).
    int32_t ShapeParticle(float x, float y, int32_t* typeOut = nullptr) {
        const int32_t t = Particle_TypeCreate();
        Particle_TypeShape(t, 2);
        const int32_t s = Particle_SystemCreate();
        Particle_ParticlesCreate(s, x, y, t, 1);
        if (typeOut) *typeOut = t;
        return s;
    }
};

}  // namespace particles

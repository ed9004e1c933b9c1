// What one frame costs any OpenGL program here before it draws anything of its own: waking from the frame
// loop's 33 ms wait, one pass over a bar's slice (a scissored clear) and the copy of that slice to the window,
// counted over every thread of the process. Needs an X display (xvfb-run); without one it reports an error.
// The idle station pays this 30 times a second, as its period bar moves every frame.

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "app/shell/present.hpp"

namespace {

constexpr double FRAME_WAIT_S = 0.033;

struct Window {
    Window() {
        if (glfwInit() != GLFW_TRUE) return;
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window = glfwCreateWindow(1600, 1000, "Prova del costo di un passo", nullptr, nullptr);
        if (window) glfwMakeContextCurrent(window);
    }
    ~Window() {
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }
    GLFWwindow* window = nullptr;
};

// Argument 0: without the wait (warm caches); 1: after the frame loop's wait, as the station runs.
void BM_SlicePassAndCopy(benchmark::State& state) {
    Window w;
    if (!w.window) {
        state.SkipWithError("no X display or no OpenGL 3.3 context");
        return;
    }
    kyb_wom::app::shell::Presenter presenter(w.window);
    glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(w.window);
    int frame = 0;
    for (auto _ : state) {
        // Asleep, the process uses no processor time: what the wait adds is the waking.
        if (state.range(0) != 0) glfwWaitEventsTimeout(FRAME_WAIT_S);
        const int x = 14 + 64 * (frame++ % 20);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, 1000 - 112, 64, 26);
        glClearColor(0.1f, 0.1f + 0.01f * static_cast<float>(frame % 8), 0.15f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        presenter.show(kyb_wom::app::shell::Rect{static_cast<float>(x), 86, static_cast<float>(x + 64), 112}, 1000);
    }
    state.counters["partial"] = presenter.partial() ? 1 : 0;
}
BENCHMARK(BM_SlicePassAndCopy)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlicePassAndCopy)->Arg(1)->Iterations(150)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

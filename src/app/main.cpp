// app/main.cpp
//
// The program's entry. It takes no options of its own; Qt gets the arguments.
#include <chrono>

#include "app/TavrelloApplication.hpp"

int main(int argc, char** argv) {
    const auto process_start = std::chrono::steady_clock::now();
    tav::app::apply_environment_defaults();
    tav::app::StartupOptions options;
    options.process_start = process_start;
    tav::app::TavrelloApplication application(std::move(options));
    application.start(argc, argv);
    return application.exec();
}

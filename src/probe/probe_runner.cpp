#include "probe/probe_runner.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/format.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "probe/interrupt_watcher.hpp"

namespace pemtic::probe {

using interactions::AIInteraction;
namespace log = core::log;

int clampWorkers(int requested) { return std::clamp(requested, kMinProbeWorkers, kMaxProbeWorkers); }

std::chrono::nanoseconds retryBackoff(std::chrono::nanoseconds base, int attempt) { return base * (1LL << attempt); }

namespace {

struct Job {
    std::size_t idx = 0;
    std::string prompt;
};

// Everything the workers and the signal watcher share, under one mutex.
struct RunState {
    std::mutex mu;
    std::vector<AIInteraction> results;
    std::vector<bool> done;
    int completed = 0;
    int failures = 0;
    ProbeProgressFn onProgress;
    std::optional<core::Error> firstError;
    bool interrupted = false;
    std::optional<CheckpointWriter> checkpoint;
    CheckpointMark mark;  // of every line this run appends
    std::deque<Job> queue;

    // Under the lock.
    void tellProgress() const {
        if (onProgress) onProgress({completed, static_cast<int>(results.size()), failures});
    }

    void recordFailedAttempt() {
        std::lock_guard lock(mu);
        ++failures;
        tellProgress();
    }

    void recordError(core::Error err) {
        std::lock_guard lock(mu);
        if (!firstError) firstError = std::move(err);
    }

    // The next job, or nothing when the queue is drained or the run is ending.
    std::optional<Job> nextJob() {
        std::lock_guard lock(mu);
        if (firstError || interrupted || queue.empty()) return std::nullopt;
        Job job = std::move(queue.front());
        queue.pop_front();
        return job;
    }

    void store(std::size_t idx, AIInteraction rec) {
        std::lock_guard lock(mu);
        const int total = static_cast<int>(results.size());
        ++completed;
        log::info("probe progress", {{"completed", completed}, {"total", total}, {"latency_ms", rec.LatencyMs}});
        if (checkpoint) {
            // A record that cannot be encoded is simply not checkpointed.
            if (auto line = encodeCheckpointLine(rec, mark)) {
                if (auto st = checkpoint->appendLine(*line); !st)
                    log::warn("checkpoint write failed", {{"error", st.error()}});
            }
        }
        results[idx] = std::move(rec);
        done[idx] = true;
        tellProgress();
    }
};

AIInteraction makeRecord(const Job& job, std::string response, std::chrono::steady_clock::duration took) {
    AIInteraction rec;
    rec.Prompt = job.prompt;
    rec.Response = std::move(response);
    rec.Timestamp = core::Time::now();
    rec.Metadata = nlohmann::json{{"source", "api_probe"}};
    rec.LatencyMs = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    return rec;
}

void runWorker(const core::Context& ctx, const providers::AIClient& client, const ProbePacing& pacing,
               RunState& state) {
    while (auto job = state.nextJob()) {
        std::optional<AIInteraction> rec;
        std::optional<core::Error> lastError;
        for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            auto reply = client.Generate(ctx, job->prompt);
            const auto took = std::chrono::steady_clock::now() - start;
            if (reply) {
                rec = makeRecord(*job, std::move(*reply), took);
                break;
            }
            lastError = reply.error();
            state.recordFailedAttempt();
            if (attempt + 1 == kProbeAttempts) break;
            const auto backoff = retryBackoff(pacing.retryBase, attempt);
            log::warn("probe retry", {{"prompt", static_cast<int>(job->idx) + 1},
                                      {"attempt", attempt + 1},
                                      {"error", *lastError},
                                      {"backoff", backoff}});
            if (auto st = ctx.sleep(backoff); !st) {
                state.recordError(st.error());
                return;
            }
        }
        if (!rec) {
            state.recordError(core::wrap(core::strformat("prompt %d (after retries)", static_cast<int>(job->idx) + 1),
                                         std::move(*lastError)));
            return;
        }
        state.store(job->idx, std::move(*rec));
        if (auto st = ctx.sleep(pacing.spacing); !st) {
            state.recordError(st.error());
            return;
        }
    }
}

}  // namespace

ProbeOutcome probeProvider(const core::Context& ctx, const providers::AIClient& client,
                           const std::vector<std::string>& prompts, int workers, const CheckpointScope& checkpoint,
                           const ProbePacing& pacing, const ProbeProgressFn& onProgress) {
    const std::string& checkpointPath = checkpoint.path;
    const int workerCount = clampWorkers(workers);
    const int total = static_cast<int>(prompts.size());

    RunState state;
    {
        RestoredSlots restored = restoreCheckpoint(checkpoint, prompts);
        state.results = std::move(restored.results);
        state.done = std::move(restored.done);
        state.completed = restored.restored;
        state.mark = std::move(restored.mark);
    }
    for (std::size_t i = 0; i < prompts.size(); ++i)
        if (!state.done[i]) state.queue.push_back(Job{i, prompts[i]});
    state.onProgress = onProgress;
    state.tellProgress();

    if (!checkpointPath.empty()) {
        if (auto writer = CheckpointWriter::open(checkpointPath))
            state.checkpoint.emplace(std::move(*writer));
        else
            log::warn("checkpoint file open failed, continuing without checkpoint", {{"error", writer.error()}});
    }

    std::unique_ptr<InterruptWatcher> watcher;
    if (auto started = InterruptWatcher::start([&state] {
            std::lock_guard lock(state.mu);
            state.interrupted = true;
            log::warn("interrupt received, finishing in-flight requests and saving progress");
        })) {
        watcher = std::move(*started);
    } else {
        // The run still works; an interrupt then ends the process the default way.
        log::warn("probe interrupt handling unavailable", {{"error", started.error()}});
    }

    {
        std::vector<std::jthread> pool;
        const std::size_t needed = std::min(static_cast<std::size_t>(workerCount), state.queue.size());
        pool.reserve(needed);
        for (std::size_t i = 0; i < needed; ++i) {
            try {
                pool.emplace_back([&] { runWorker(ctx, client, pacing, state); });
            } catch (const std::system_error& e) {
                // Fewer workers only slow the run down; none at all ends it.
                if (pool.empty()) state.recordError(core::Error(std::string("start probe worker: ") + e.what()));
                break;
            }
        }
    }  // joins the workers

    ProbeOutcome outcome;
    {
        std::lock_guard lock(state.mu);
        if (state.interrupted) {
            log::warn("probe interrupted", {{"completed", state.completed}, {"total", total}});
            // Only claim saved progress when there was a file to save it to.
            if (state.checkpoint) log::info("partial progress saved to checkpoint", {{"file", checkpointPath}});
            for (std::size_t i = 0; i < prompts.size(); ++i)
                if (state.done[i]) outcome.records.push_back(std::move(state.results[i]));
            outcome.error = core::Error(core::strformat("interrupted: completed %d/%d probes", state.completed, total));
            outcome.interrupted = true;
        } else if (state.firstError) {
            outcome.error = std::move(state.firstError);
        } else {
            outcome.records = std::move(state.results);
        }
    }
    watcher.reset();
    state.checkpoint.reset();
    return outcome;
}

}  // namespace pemtic::probe

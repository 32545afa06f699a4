// A game library for the code-loader tests: built as a module, loaded from its bytes. It
// registers a reflected type under the assembly "HotUpdate" and fills the codec slots of its
// message; its type joins the framework's per-frame callback list when asked, so the host can
// tell that both sides see one GlobalManager.
#include "SharedGame.h"

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace SharedGame {

class Score : public ScoreBase {
public:
    int points = 0;
    int frames = 0;

    void JoinUpdate() { Corvane::GlobalManager::OnUpdate.Add({this, &Score::Tick}); }
    void LeaveUpdate() { Corvane::GlobalManager::OnUpdate.Remove({this, &Score::Tick}); }
    void Tick() { ++frames; }

    static void Reflect(Engine::TypeBuilder<Score>& type) {
        type.Field("points", &Score::points)
            .Field("frames", &Score::frames)
            .Method("JoinUpdate", &Score::JoinUpdate)
            .Method("LeaveUpdate", &Score::LeaveUpdate);
    }
};

}  // namespace SharedGame

ENGINE_TYPE("HotUpdate", SharedGame::ScoreBase);
ENGINE_TYPE("HotUpdate", SharedGame::Score, SharedGame::ScoreBase);
CORVANE_NET_REGISTER_MESSAGE(SharedGame::ChatMessage);

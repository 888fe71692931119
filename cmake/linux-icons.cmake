# cmake -DCAPTURE=ket-capture -DCONVERT=convert -DMODULE=vorn.it -DOUT=dir -P cmake/linux-icons.cmake
# The desktop icon at 48, 128 and 256 px as OUT/ket-SIZE.png: the show's title card (the
# frame the page's preview shows, order 0 row 124 at 640x480) rendered by ket-capture and
# scaled whole onto a transparent square by ImageMagick, with no time stamp inside, so the
# same tools give the same bytes. docs/linux/icons/ holds the result; the package test makes
# it again and compares.
file(MAKE_DIRECTORY "${OUT}")
set(frame "${OUT}/title-card.png")
execute_process(COMMAND "${CAPTURE}" --module "${MODULE}" --size 640x480 --at 0:124
                        --out "${frame}" --quiet COMMAND_ERROR_IS_FATAL ANY)
foreach(size 48 128 256)
  execute_process(COMMAND "${CONVERT}" "${frame}" -resize ${size}x${size} -background none
                          -gravity center -extent ${size}x${size} -strip
                          -define png:exclude-chunks=date,time "${OUT}/ket-${size}.png"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE "${frame}")
